#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actions/TimedAction.h"
#include "engine/actions/WaitFrameAction.h"
#include "engine/lua/bindings/ActionBindings.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/actions/Action.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"

namespace kr::test {
namespace {

using ActionBindingsTest = BindingsTest;

TEST_F(ActionBindingsTest, WaitsCountFramesFromTheirArguments) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"WaitFrameAction()", 1},    {"WaitFrameAction(0)", 1},   {"WaitFrameAction(-3)", 1},
        {"WaitFrameAction(2.9)", 2}, {"WaitFrameAction('2')", 2}, {"WaitFrameAction(1e300)", 2147483647},
    };
    for (const auto& [code, frames] : cases) {
        ASSERT_EQ(run("w = " + code), "") << code;
        lua_getglobal(L, "w");
        EXPECT_EQ(krlb::check<engine::actions::WaitFrameAction&>(L, -1).getFrames(), frames) << code;
        lua_pop(L, 1);
    }
    expectErrors({
        {"WaitFrameAction(1, 2)",
         "test:1: no matching overloaded function for 'WaitFrameAction(table, number, number)'"},
        {"WaitFrameAction({})",
         "test:1: no matching overloaded function for 'WaitFrameAction(table, table)'"},
    });
    // A wait is an action, and no action of any other kind.
    ASSERT_EQ(run("w = WaitFrameAction()"), "");
    lua_getglobal(L, "w");
    EXPECT_TRUE(krlb::is<engine::actions::Action&>(L, -1));
    EXPECT_FALSE(krlb::is<engine::actions::TimedAction&>(L, -1));
    lua_pop(L, 1);
}

// Actions given to actors in the tree run in the actors' frames, in order, with the actor (and the
// argument) passed to their callbacks.
TEST_F(ActionBindingsTest, ActionsRunOnTheActorThatHoldsThem) {
    engine.setDeltaTimeCap(1.0F);
    ASSERT_EQ(run(R"(
        a = scene:spawn(ActorBase())
        a:addAction(WaitFrameAction(2))
        a:addAction(LuaAction(0, function(actor) note('called on ' .. tostring(rawequal(actor, a))) end))
        b = scene:spawn(ActorBase())
        b:addAction(MoveAction(1, InterpAction.Lerp, v3f(10, 0, 0)))
        b:addAction(LuaAction(0, function(actor, argument) note('argument ' .. argument.word) end, {word = 'kept'}))
    )"),
              "");
    step(0.25);
    EXPECT_EQ(notes(), std::vector<std::string>{});
    step(0.25);
    EXPECT_EQ(eval("return string.format('%.2f', b.location.x)"), "5.00");
    for (int i = 0; i < 3; ++i) {
        step(0.25);
    }
    EXPECT_EQ(eval("return b.location.x"), "10");
    EXPECT_EQ(notes(), (std::vector<std::string>{"called on true", "argument kept"}));
    expectErrors({
        {"LuaAction(1, function() end, 5)",
         "test:1: no matching overloaded function for 'LuaAction(table, number, function, number)'"},
        {"LuaAction(1, 5)", "test:1: no matching overloaded function for 'LuaAction(table, number, number)'"},
    });
}

TEST_F(ActionBindingsTest, ContainersAdoptWhatTheScriptOwnsOnce) {
    ASSERT_EQ(run(R"(
        s = SequenceAction()
        a = MoveAction(1, InterpAction.Smooth, v3f(1, 2, 3))
        s:addAction(a)
        s:addAction(a)
    )"),
              "");
    expectResults({
        {"return s.num_actions", "1"},
        {"return a:_isOwned()", "false"},
        {"return s:_isOwned()", "true"},
        {"return InterpAction.Lerp .. InterpAction.Smooth .. InterpAction.Ramp .. InterpAction.Fall", "0123"},
    });
    // The container keeps what it holds whatever becomes of the script's value.
    ASSERT_EQ(run("a = nil"), "");
    collect();
    EXPECT_EQ(eval("return s.num_actions"), "1");
    expectErrors({
        {"local held = SleepAction(1) s:addAction(held) SequenceAction():addAction(held)",
         "test:1: bad argument 2.000000 to 'ContainerAction::addAction' (Action owned by the script "
         "expected, got "
         "SleepAction)"},
        {"s:addAction(s)",
         "test:1: ContainerAction::addAction - an action cannot hold itself or a container that holds it"},
        {"local inner = SequenceAction() s:addAction(inner) inner:addAction(s)",
         "test:1: ContainerAction::addAction - an action cannot hold itself or a container that holds it"},
        {"s:addAction(v3f())",
         "test:1: bad argument 2.000000 to 'ContainerAction::addAction' (Action expected, got v3f)"},
    });
}

// What a script holds of an action reads as destroyed once its owner has deleted it.
TEST_F(ActionBindingsTest, ActionsDeletedByTheirOwnerReadAsDestroyed) {
    ASSERT_EQ(run(R"(
        s = LoopAction()
        a = SleepAction(2)
        s:addAction(a)
        s:clearActions()
    )"),
              "");
    expectResults({{"return a:_isDestroyed()", "true"}, {"return s.num_actions", "0"}});
    EXPECT_EQ(run("s:addAction(a)"),
              "test:1: bad argument 2.000000 to 'ContainerAction::addAction' (Action expected, got destroyed "
              "SleepAction)");
    ASSERT_EQ(
        run("actor = scene:spawn(ActorBase()) held = SleepAction(5) actor:addAction(held) actor:destroy()"),
        "");
    step(0.016);
    EXPECT_EQ(eval("return held:_isDestroyed()"), "true");
}

TEST_F(ActionBindingsTest, ConstructorsTakeTheirValues) {
    engine.setDeltaTimeCap(1.0F);
    auto* const camera =
        engine::ActorBase::spawn(engine.getRoot(), std::make_unique<engine::OrthographicCamera>());
    ASSERT_NE(camera, nullptr);
    camera->setWorldSize({100, 50});
    krlb::push(L, static_cast<engine::ActorBase*>(camera));
    lua_setglobal(L, "camera");
    ASSERT_EQ(run(R"(
        camera:addAction(WorldSizeAction(1, InterpAction.Lerp, 10))
        tinted = scene:spawn(ActorBase())
        tinted:addAction(ColorOffsetAction(1, InterpAction.Lerp, colorf(-0.5, -0.5, 0, 0)))
        faded = scene:spawn(ActorBase())
        faded:addAction(SplitAction())
        faded:addAction(AlphaAction(1, InterpAction.Lerp, 0.25))
        started = {}
        lerped = scene:spawn(ActorBase())
        lerped:addAction(LuaAlphaAction(1, function(actor) started[#started + 1] = actor end,
                                        function(actor, t) last = t end))
        uv = UVAction(1, InterpAction.Lerp)
        uv:setScale(v2f(1, 1), v2f(2, 2))
        uv:setLocation(v2f(0, 0), v2f(0.5, 0.5))
        uv:setRotation(180, 90)
        scene:spawn(ActorBase()):addAction(uv)
        loop = FiniteLoopAction(2)
        loop:addAction(SleepAction(0.1))
        scene:spawn(ActorBase()):addAction(loop)
    )"),
              "");
    for (int i = 0; i < 8; ++i) {
        step(0.25);
    }
    EXPECT_FLOAT_EQ(camera->getWorldSize().x, 10.0F);
    EXPECT_FLOAT_EQ(camera->getWorldSize().y, 10.0F);
    expectResults({
        {"return string.format('%.2f %.2f %.2f %.2f', tinted.color.r, tinted.color.g, tinted.color.b, "
         "tinted.color.a)",
         "0.50 0.50 1.00 1.00"},
        {"return faded.color.a", "0.25"},
        {"return #started == 1 and rawequal(started[1], lerped)", "true"},
        {"return last", "1"},
        {"return ColorOffsetAction(1, 0, coloroffsetf(0, 0, 0, 0)) ~= nil", "true"},
    });
    expectErrors({
        {"MoveAction(1, 0)", "test:1: bad argument 4.000000 to 'MoveAction' (v3f expected, got no value)"},
        {"ColorAction(1, 0, v3f())",
         "test:1: bad argument 4.000000 to 'ColorAction' (colorf expected, got v3f)"},
        {"ColorOffsetAction(1, 0, v3f())",
         "test:1: no matching overloaded function for 'ColorOffsetAction(table, number, number, v3f)'"},
    });
}

}  // namespace
}  // namespace kr::test
