// Actions that call script functions, and scripts that change actors while actions run on them.

#include <string>

#include <gtest/gtest.h>

#include "engine/actions/LuaAction.h"
#include "engine/actions/LuaAlphaAction.h"
#include "engine/actions/MoveAction.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/actions/SequenceAction.h"
#include "krlb/ClassBinder.h"
#include "tests/engine/actions/TraceAction.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

using engine::ActorBase;
using engine::actions::Action;
using engine::actions::ContainerAction;
using engine::actions::LuaAction;
using engine::actions::LuaAlphaAction;
using kr::test::ActionLog;
using kr::test::take;
using kr::test::TraceAction;

// Adds dy to the y just read and writes x and z back unchanged, so a script calling this while an
// action moves the actor does not disturb the other two axes.
void nudge(ActorBase& actor, float dy) {
    Vector3<float> location = actor.getLocation();
    location.y += dy;
    actor.setLocation(location);
}

// Gives scripts just enough of the actor and container classes to read a label, nudge an actor and
// clear actions. Script functions note their calls in the Lua table calls, C++ actions write to
// log, and a test compares the two with what it expects.
class ScriptActions : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        kr::test::ScriptFixture::SetUp();
        krlb::ClassBinder<ActorBase>(L, "ActorBase")
            .readOnly<&ActorBase::getLabel>("label")
            .method<&ActorBase::clearActions>("clearActions")
            .method<&nudge>("nudge");
        krlb::ClassBinder<Action>(L, "Action");
        krlb::ClassBinder<ContainerAction>(L, "ContainerAction")
            .method<&ContainerAction::clearActions>("clearActions");
        // The recording functions append to this global table, so it has to exist before the first
        // of them is called; indexing a nil global would be a script error.
        ASSERT_EQ(run("calls = {}"), "");
        actor.setLabel("hero");
    }

    // The actor is a member and is destroyed only after this method, so its actions and its script
    // table must let go of their Lua values here, ahead of the base TearDown.
    void TearDown() override {
        // References into the VM go before the VM.
        actor.clearActions();
        actor.tick(0);
        actor.setLua({});
        kr::test::ScriptFixture::TearDown();
    }

    // Evaluates an expression by assigning it to the global v, so value("42") runs "v = 42". The
    // reference is taken from the top of the stack before the pop, which leaves the stack as it
    // was; the next call overwrites v but not the reference.
    krlb::Ref value(const std::string& code) {
        EXPECT_EQ(run("v = " + code), "");
        lua_getglobal(L, "v");
        krlb::Ref ref = krlb::Ref::fromStack(L, -1);
        lua_pop(L, 1);
        return ref;
    }

    // Works like value(), but gives the callable type that the actions take. The code must be an
    // expression, such as an anonymous function, because it becomes the right side of an
    // assignment.
    krlb::Function function(const std::string& code) {
        EXPECT_EQ(run("v = " + code), "");
        lua_getglobal(L, "v");
        krlb::Function f = krlb::Function::fromStack(L, -1);
        lua_pop(L, 1);
        return f;
    }

    std::string calls() { return eval("return table.concat(calls, ' ')"); }

    // Declared before the actor because members are destroyed in reverse order and the destructor
    // of TraceAction still writes here.
    ActionLog log;  // outlives the actor's actions
    ActorBase actor;
};

// Writes the argument count first, then each argument. select('#') also counts a trailing nil, so
// a call with the target alone gives "1,hero" while a call with the target and nil gives
// "2,hero,nil". Userdata is shown by its label.
constexpr const char* kRecordArguments = R"(function(...)
    local parts = { tostring(select('#', ...)) }
    for i = 1, select('#', ...) do
        local a = select(i, ...)
        parts[#parts + 1] = type(a) == 'userdata' and a.label or tostring(a)
    end
    calls[#calls + 1] = table.concat(parts, ',')
end)";

TEST_F(ScriptActions, LuaActionCallsOnceWhenItsDelayRunsOutWithTheTargetAndItsArgument) {
    actor.addAction(std::make_unique<LuaAction>(0, function(kRecordArguments)));
    // A reference to nil is still an argument: the function must receive two values here, not one
    // as in the action above.
    actor.addAction(std::make_unique<LuaAction>(0, function(kRecordArguments), value("nil")));
    actor.addAction(std::make_unique<LuaAction>(0.5F, function(kRecordArguments), value("42")));
    actor.tick(0.25F);
    EXPECT_EQ(calls(), "1,hero 2,hero,nil");
    actor.tick(0.25F);
    // One tick more than the delay needs, to show that a finished action does not call again.
    actor.tick(0.25F);
    EXPECT_EQ(calls(), "1,hero 2,hero,nil 2,hero,42");
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(ScriptActions, LuaActionErrorsAreReportedAndTheActionIsDone) {
    actor.addAction(std::make_unique<LuaAction>(0, function("function() error('boom') end")));
    actor.addAction(std::make_unique<LuaAction>(0, function(kRecordArguments)));
    actor.tick(0.1F);
    ASSERT_EQ(s_scriptErrors.size(), 1U);
    // Lua puts the chunk and line in front of the message given to error(), so the text is
    // searched for and not compared whole.
    EXPECT_NE(s_scriptErrors[0].find("boom"), std::string::npos);
    EXPECT_EQ(calls(), "1,hero");
}

TEST_F(ScriptActions, LuaActionWithoutTargetOrFunctionCallsNothing) {
    // Started and updated by hand without an actor, so it has no target; the action below has a
    // target but an empty function. Neither may call or report an error.
    LuaAction loose(0, function(kRecordArguments));
    loose.start();
    loose.update(0.1F);
    actor.addAction(std::make_unique<LuaAction>(0, krlb::Function()));
    actor.tick(0.1F);
    EXPECT_EQ(calls(), "");
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(ScriptActions, LuaAlphaActionReportsItsProgressOnEveryUpdate) {
    actor.addAction(std::make_unique<LuaAlphaAction>(
        1, value(R"(function(a) calls[#calls + 1] = 'start:' .. a.label end)"),
        function(R"(function(a, v) calls[#calls + 1] = a.label .. ':' .. v end)")));
    // Four ticks of 0.25 s fill the duration of 1 s. The fifth must add no call, and the start
    // function must have run once, ahead of the first progress value.
    for (int i = 0; i < 5; ++i) {
        actor.tick(0.25F);
    }
    EXPECT_EQ(calls(), "start:hero hero:0.25 hero:0.5 hero:0.75 hero:1");
}

TEST_F(ScriptActions, LuaAlphaActionCallsOnlyFunctionsAndPassesAMissingTargetAsNil) {
    // The string in place of a start function is skipped without an error. The value passed on is
    // a fraction of the duration, so 0.5 s of 0.5 s arrives as 1.
    LuaAlphaAction loose(0.5F, value("'not a function'"), function(kRecordArguments));
    loose.start();
    loose.update(0.5F);
    EXPECT_EQ(calls(), "2,nil,1");
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(ScriptActions, AScriptClearingTheContainerItRunsInIsSafe) {
    auto* sequence = actor.addAction(std::make_unique<engine::actions::SequenceAction>());
    // Pushed as a ContainerAction because that is the class for which the fixture binds
    // clearActions.
    krlb::push(L, static_cast<ContainerAction*>(sequence));
    krlb::Ref container = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    sequence->addAction(
        std::make_unique<LuaAction>(0, function("function(a, s) s:clearActions() end"), container));
    sequence->addAction(std::make_unique<TraceAction>("next", 0, log));
    actor.addAction(std::make_unique<TraceAction>("after", 0, log));
    actor.tick(0.1F);
    // The container was emptied under the running call, which returned into it safely; its walk
    // ended there, and the emptied container counts as finished, so the actor's sequence goes on.
    EXPECT_EQ(take(log), "~next +after after:0.1");
    EXPECT_EQ(sequence->getNumActions(), 0U);
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(ScriptActions, AScriptClearingTheActorsActionsFromACallback) {
    actor.addAction(std::make_unique<LuaAction>(0, function("function(a) a:clearActions() end")));
    actor.addAction(std::make_unique<TraceAction>("next", 0, log));
    actor.tick(0.1F);
    // The queued action is deleted without a "+next" or "-next", so it was neither started nor
    // stopped.
    EXPECT_EQ(take(log), "~next");
    EXPECT_FALSE(actor.hasActions());
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(ScriptActions, AMoveEndsOnItsTargetWhileTheScriptTickMovesTheActor) {
    // The script's "tick" runs after the actions in every tick.
    ASSERT_EQ(run("t = { tick = function(self, a, dt) a:nudge(0.25) end }"), "");
    lua_getglobal(L, "t");
    actor.setLua(krlb::Ref::fromStack(L, -1));
    lua_pop(L, 1);
    auto* move = actor.addAction(std::make_unique<engine::actions::MoveAction>(
        1.1F, engine::actions::InterpAction::Smooth, Vector3<float>{7.3F, 0, -1.9F}));
    int ticks = 0;
    // The loop reads the action after the tick that ends it, so it relies on the actor not
    // deleting it within that tick.
    while (!move->isFinished()) {
        actor.tick(1.0F / 60.0F);
        ++ticks;
    }
    EXPECT_EQ(actor.getLocation().x, 7.3F);
    EXPECT_EQ(actor.getLocation().z, -1.9F);
    // The move starts and ends at y 0 and so adds nothing to y; what remains is 0.25 for each
    // tick, for example 1 after four.
    EXPECT_FLOAT_EQ(actor.getLocation().y, 0.25F * static_cast<float>(ticks));
}

}  // namespace
