// The skeleton script behaviour: four animation messages reach the table's functions, in queue order,
// for every behaviour of the object; missing functions and script errors stop nothing.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonLuaBehavior.h"
#include "tests/engine/hydra/skeleton/SkeletonFixture.h"

namespace {

using engine::hydra::LuaTableInitialData;
using engine::hydra::SkeletonComponent;
using engine::hydra::SkeletonLuaBehavior;
using kr::test::SkeletonTest;

using SkeletonLuaBehaviorTest = SkeletonTest;

// Three calls on one component queue messages that a single step delivers. Two tagged tables write
// to the shared Lua list "calls", so the list shows both the order of messages and the order of
// behaviours within each message.
TEST_F(SkeletonLuaBehaviorTest, ScriptsGetFourMessagesInQueueOrder) {
    SkeletonComponent* const component = skeleton(skeletonOf(kr::test::animatedModelFile()));
    ASSERT_EQ(run("calls = {}"), "");
    const auto code = [](const std::string& tag) {
        return "{ tag = '" + tag +
               "',"
               "  attached = function(self, behaviour) calls[#calls + 1] = self.tag .. ':attached' end,"
               "  onAnimationStarted = function(self, m) calls[#calls + 1] = self.tag .. ':started' end,"
               "  onAnimationWillStop = function(self, m) calls[#calls + 1] = self.tag .. ':willstop' end,"
               "  onAnimationStopped = function(self, m) calls[#calls + 1] = self.tag .. ':stopped' end,"
               "  onAnimationEvent = function(self, m) calls[#calls + 1] = self.tag .. ':event' end }";
    };
    const LuaTableInitialData one(table(code("one")));
    const LuaTableInitialData two(table(code("two")));
    // A table without functions, and one whose function fails, stop no delivery.
    const LuaTableInitialData empty(table("{}"));
    // This behaviour is added before "one" and "two", so an error that broke off delivery would
    // show as missing entries in their list.
    const LuaTableInitialData failing(table("{ onAnimationStarted = function(self, m) error('boom') end }"));
    engine::hydra::GameObject* const object = component->getGameObjectPointer();
    ASSERT_NE(object->addComponent<SkeletonLuaBehavior>(&empty), nullptr);
    ASSERT_NE(object->addComponent<SkeletonLuaBehavior>(&failing), nullptr);
    ASSERT_NE(object->addComponent<SkeletonLuaBehavior>(&one), nullptr);
    ASSERT_NE(object->addComponent<SkeletonLuaBehavior>(&two), nullptr);
    // No step has run yet: attached is called while the component is being added, not through the
    // queue.
    EXPECT_EQ(run("assert(table.concat(calls, ' ') == 'one:attached two:attached')"), "");
    // The functions look up the global "calls" when they run, so they write to this new table and
    // the attached entries stay out of the comparison.
    ASSERT_EQ(run("calls = {}"), "");

    (void)component->play("events");
    (void)component->play("b");
    (void)component->crossfade("events", {}, 0.1F);
    // Playing "b" stops "events", and the crossfade cancels "b" before it has run. That makes five
    // messages for scripts, started, willstop, stopped, started, started, and ten entries with two
    // tables. No event entry appears because one step ends before "left" at 0.2 s.
    steps(1);
    // The joined string is kept in a global so that the assert below can pass it as its message,
    // which puts the actual order into the failure output.
    EXPECT_EQ(run("result = table.concat(calls, ' ')"), "");
    EXPECT_EQ(run("assert(result == 'one:started two:started one:willstop two:willstop "
                  "one:stopped two:stopped one:started two:started one:started "
                  "two:started', result)"),
              "");
    // The native recorder saw the same, Cancelled included, which scripts do not get.
    EXPECT_EQ(log, (std::vector<std::string>{"started:events:1", "willstop:events:1", "stopped:events:1",
                                             "started:b:2", "cancelled:b:2", "started:events:3"}));
    // The error from the failing table is recorded rather than lost, even though delivery went on.
    EXPECT_FALSE(s_scriptErrors.empty());
}

}  // namespace
