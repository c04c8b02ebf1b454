/*
 * Checks when TimerComponent fires its triggers and what happens when the list of triggers changes
 * while it is being walked. The callbacks write a name and usually the step number into the shared
 * hydraLog(), so one joined string shows both order and time. World steps drive the timers, and
 * getProcessingDueFrame() tells for which step a timer has asked to be processed next. Callbacks
 * are C++ lambdas or Lua values, and script failures are collected in s_scriptErrors.
 */
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/TimerComponent.h"
#include "tests/engine/hydra/HydraFixture.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::TimerComponent;

class TimerComponentTest : public ScriptedWorldTest {
protected:
    // A callback that notes "<name>@<step>".
    TimerComponent::Callback noting(const std::string& name) {
        // The step number is read when the trigger fires, not when it is added. The lambda holds a
        // plain pointer to the world, so it must not run after the world is gone.
        engine::hydra::World* const w = world.get();
        return TimerComponent::Callback(
            [w, name] { hydraLog().push_back(name + "@" + std::to_string(w->getGameFrame())); });
    }
};

TEST_F(TimerComponentTest, IdsCountUpPerTimerAndCancellingKeepsTheOthersInOrder) {
    auto* timer = make()->addComponent<TimerComponent>();
    auto* other = make()->addComponent<TimerComponent>();
    EXPECT_EQ(timer->addTrigger(0.0F, noting("a")), 1);
    EXPECT_EQ(timer->addTrigger(0.0F, noting("b")), 2);
    EXPECT_EQ(other->addTrigger(0.0F, noting("x")), 1);
    EXPECT_EQ(timer->addTrigger(0.0F, noting("c")), 3);
    // Id 0, an id already cancelled and an id never given out are all ignored. Four triggers were
    // added and one cancelled, which leaves three, and d gets id 4 although 2 is free again.
    timer->cancelTrigger(2);
    timer->cancelTrigger(0);
    timer->cancelTrigger(2);
    timer->cancelTrigger(17);
    EXPECT_EQ(timer->addTrigger(0.0F, noting("d")), 4) << "never reused";
    EXPECT_EQ(timer->getTriggerCount(), 3U);
    steps(1);
    EXPECT_EQ(joined(hydraLog()), "a@1 c@1 d@1 x@1") << "delay 0 fires in the next step";
    EXPECT_EQ(timer->getTriggerCount(), 0U);
    EXPECT_EQ(world->getProcessingDueFrame(timer), std::nullopt) << "nothing left to wait for";
}

// Two triggers 0.5 s apart: when the first fires the timer waits for the second, in whole steps.
TEST_F(TimerComponentTest, TheTimerSleepsUntilItsEarliestTrigger) {
    // Two steps first, so that the due times are added to a world time other than zero.
    steps(2);
    auto* timer = make()->addComponent<TimerComponent>();
    timer->addTrigger(0.1F, noting("first"));
    timer->addTrigger(0.6F, noting("second"));
    Log fired;
    std::string afterFirst;
    // The second trigger is due about 18 steps after it was added, so 40 steps are ample and a
    // timer that never wakes ends the loop. The due frame is read right after the first firing,
    // while the second trigger still waits and the optional therefore has a value.
    for (int i = 0; i < 40 && fired.size() < 2; ++i) {
        steps(1);
        if (hydraLog().size() > fired.size()) {
            fired = hydraLog();
            if (fired.size() == 1) {
                afterFirst = std::to_string(*world->getProcessingDueFrame(timer));
            }
        }
    }
    std::ostringstream got;
    got << joined(fired) << ' ' << afterFirst << '\n';
    // The model adds up time in double precision and rounds to single precision for each
    // comparison, because 2/30 + 0.1 falls right on the boundary of step 5 and rounding decides
    // which step fires. The wait for the second trigger is its remaining time divided by the step,
    // rounded up. The newline added to `got` matches the one print() writes.
    EXPECT_EQ(got.str(), runPython(R"(
import numpy as np
f32 = np.float32
dt = f32(1) / f32(30)
frame, t = 2, 0.0
for i in range(frame):
    t += float(dt)
base = f32(t)
triggers = [('first', f32(0.1) + base), ('second', f32(0.6) + base)]
due, fired, after = frame + 1, [], None
while triggers:
    frame += 1
    t += float(dt)
    if frame < due:
        continue
    now = f32(t)
    fired += ['%s@%d' % (n, frame) for n, d in triggers if now >= d]
    triggers = [(n, d) for n, d in triggers if now < d]
    if triggers:
        wait = min(f32(d - now) for n, d in triggers)
        due = frame + int(np.ceil(wait / dt))
        if fired and after is None:
            after = due
print(' '.join(fired), after)
)"));
}

TEST_F(TimerComponentTest, CallbacksMayAddAndCancelButOnlySeeTheTriggersTheyAdded) {
    // Ids follow the order of adding: the lambda is 1, b is 2, c is 3, and inside the callback
    // "added" gets 4 and "later" 5. Cancelling 5 works in the middle of the walk because that
    // trigger was added during it, while cancelling 2 has no effect.
    auto* timer = make()->addComponent<TimerComponent>();
    std::int32_t added = 0;
    timer->addTrigger(0.0F, TimerComponent::Callback([&] {
                          hydraLog().emplace_back("a");
                          timer->cancelTrigger(2);  // walked right now: not visible, still fires
                          added = timer->addTrigger(0.0F, noting("added"));
                          timer->addTrigger(0.5F, noting("later"));
                          timer->cancelTrigger(added + 1);
                      }));
    timer->addTrigger(0.0F, noting("b"));
    timer->addTrigger(1.0F, noting("c"));
    steps(1);
    EXPECT_EQ(joined(hydraLog()), "a b@1");
    EXPECT_EQ(timer->getTriggerCount(), 2U) << "c and the added one";
    EXPECT_EQ(world->getProcessingDueFrame(timer), 1U)
        << "the added one counts for the next wait: due at once, taken by the next pass";
    steps(1);
    EXPECT_EQ(joined(hydraLog()), "a b@1 added@2");
}

TEST_F(TimerComponentTest, DestroyingTheObjectEndsTheWalkAndDropsEveryTrigger) {
    GameObject* object = make();
    auto* timer = object->addComponent<TimerComponent>();
    timer->addTrigger(0.0F, noting("before"));
    // The destroy trigger is second in the list, so "before" has run when the walk stops and
    // "after", due in the same step, is dropped.
    timer->addDestroyTrigger(0.0F);
    timer->addTrigger(0.0F, noting("after"));
    timer->addTrigger(0.2F, noting("much later"));
    auto* early = make()->addComponent<TimerComponent>();
    early->addDestroyTrigger(0.1F);
    // This object goes before its own destroy trigger is due at 0.1 s. The ten steps (0.33 s) pass
    // both that time and the 0.2 s of "much later", so a trigger that outlived its object would
    // show up.
    early->getGameObject().get()->destroy();
    steps(10);
    EXPECT_EQ(joined(hydraLog()), "before@1");
    EXPECT_EQ(world->getGameObjectManager()->getLiveCount(), 0);
}

TEST_F(TimerComponentTest, ScriptTriggersReportTheirErrorsAndTheTimerGoesOn) {
    GameObject* object = make();
    auto* timer = object->addComponent<TimerComponent>();
    ASSERT_EQ(run(R"(
        good = function() note('good') end
        bad = function() error('trigger failed') end
    )"),
              "");
    // Looks the global up by name and ties it to a callback through a reference. The pop leaves
    // the Lua stack as it was.
    const auto connected = [this](const std::string& global) {
        lua_getglobal(L, global.c_str());
        TimerComponent::Callback callback;
        callback.connectScriptFunction(krlb::Ref::fromStack(L, -1));
        lua_pop(L, 1);
        return callback;
    };
    timer->addTrigger(0.0F, connected("bad"));
    timer->addTrigger(0.0F, connected("good"));
    // A number is accepted as a script function when connected and fails only when the trigger
    // fires. The error then names the type, and the trigger after it still runs.
    lua_pushnumber(L, 42);
    TimerComponent::Callback number;
    number.connectScriptFunction(krlb::Ref::fromStack(L, -1));
    lua_pop(L, 1);
    timer->addTrigger(0.0F, number);
    timer->addTrigger(0.0F, connected("good"));
    steps(1);
    EXPECT_EQ(joined(hydraLog()), "good good");
    ASSERT_EQ(s_scriptErrors.size(), 2U);
    EXPECT_NE(s_scriptErrors[0].find("trigger failed"), std::string::npos);
    EXPECT_NE(s_scriptErrors[1].find("number"), std::string::npos) << s_scriptErrors[1];
}

TEST_F(TimerComponentTest, TriggersWaitWhileTheWorldIsPaused) {
    auto* timer = make()->addComponent<TimerComponent>();
    timer->addTrigger(0.0F, noting("t"));
    // The two paused ticks last 0.2 s, about six steps, yet the step count stays at 0 and the
    // trigger fires in step 1 after the pause ends.
    world->setPaused(true);
    world->tick(0.1F);
    world->tick(0.1F);
    EXPECT_EQ(joined(hydraLog()), "");
    world->setPaused(false);
    steps(1);
    EXPECT_EQ(joined(hydraLog()), "t@1");
}

// A trigger that destroys another object whose timer is due in the same step, and makes a new
// object with a trigger of its own.
TEST_F(TimerComponentTest, TriggersMayDestroyAndCreateObjects) {
    const engine::hydra::LuaTableInitialData data(table(R"({
        attached = function(self, b)
            b:addTrigger(0, function()
                note('first ' .. b:frame())
                b:destroyLabelled('victim')
                b:spawnBehavior('child', { attached = function(self, c)
                    c:addTrigger(0, function() note('child ' .. c:frame()) end)
                end })
            end)
        end,
    })"));
    make("killer")->addComponent<engine::hydra::LuaBehavior>(&data);
    auto* victim = make("victim")->addComponent<TimerComponent>();
    victim->addTrigger(0.0F, noting("victim"));
    // The victim's trigger is due in step 1 like the killer's, and its absence from the log shows
    // that destroying the object is enough to stop it. The child's trigger has delay 0 but is
    // added during step 1, so it fires in step 2.
    steps(3);
    EXPECT_EQ(joined(hydraLog()), "first 1 child 2");
    EXPECT_TRUE(s_scriptErrors.empty());
}

}  // namespace
}  // namespace kr::test
