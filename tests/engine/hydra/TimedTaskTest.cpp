// The timed leaf tasks without scripts (SleepTask, DestroyTask, VoidCallbackTask) and the wait for
// world steps (WaitWorldFrameTask).

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/DestroyTask.h"
#include "engine/hydra/LoopTask.h"
#include "engine/hydra/SleepTask.h"
#include "engine/hydra/VoidCallbackTask.h"
#include "engine/hydra/WaitWorldFrameTask.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::GameObjectHandle;

// The tests share one pattern: queue leaf tasks on the fixture's task component, take whole fixed
// steps, and read from hydraLog() or a counter in which step something happened.
class TimedTaskTest : public TaskTest {
protected:
    // The step in which a NoteTask queued behind `first` starts, counted from 1; 0 when it has not
    // started within `limit` steps.
    int stepThatReaches(std::unique_ptr<engine::hydra::Task> first, int limit = 10) {
        // Whatever an earlier call left queued goes first, so the count depends on `first` alone.
        // The log is cleared only after both tasks are queued, since it also receives entries such
        // as "delete:next" from dropped tasks.
        tasks->clear();
        steps(1);
        run(std::move(first));
        run(std::make_unique<NoteTask>("next"));
        hydraLog().clear();
        for (int step = 1; step <= limit; ++step) {
            steps(1);
            for (const std::string& entry : hydraLog()) {
                if (entry == "start:next") {
                    return step;
                }
            }
        }
        // No expected step is 0, so a task that never finishes fails its case instead of hanging
        // the test.
        return 0;
    }
};

TEST_F(TimedTaskTest, WaitsLastTheirTimeOrTheirSteps) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<engine::hydra::Task>()> make;
        int step;
    };
    // At 30 steps a second a sleep of 0.1 s is used up in step 3, and the next task starts within
    // that same step. 0.04 s outlasts step 1 (0.033 s) and ends in step 2. WaitWorldFrameTask
    // counts the steps after the one it starts in, so n steps reach the next task in step n + 1.
    const std::vector<Case> cases = {
        {"sleep of three steps", [] { return std::make_unique<engine::hydra::SleepTask>(0.1F); }, 3},
        {"sleep of a step and a bit", [] { return std::make_unique<engine::hydra::SleepTask>(0.04F); }, 2},
        {"sleep of nothing", [] { return std::make_unique<engine::hydra::SleepTask>(0.0F); }, 1},
        {"negative sleep", [] { return std::make_unique<engine::hydra::SleepTask>(-1.0F); }, 1},
        {"one world step", [] { return std::make_unique<engine::hydra::WaitWorldFrameTask>(); }, 2},
        {"no world step", [] { return std::make_unique<engine::hydra::WaitWorldFrameTask>(0); }, 1},
        {"three world steps", [] { return std::make_unique<engine::hydra::WaitWorldFrameTask>(3); }, 4},
        {"minus one world step", [] { return std::make_unique<engine::hydra::WaitWorldFrameTask>(-1); }, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stepThatReaches(c.make()), c.step) << c.name;
    }
}

TEST_F(TimedTaskTest, ADestroyTaskDestroysItsObjectWhenItsTimeIsUp) {
    const GameObjectHandle handle(object);
    run(std::make_unique<engine::hydra::DestroyTask>(0.1F));
    run(std::make_unique<NoteTask>("never"));
    hydraLog().clear();
    steps(2);
    EXPECT_TRUE(handle);
    steps(1);
    EXPECT_FALSE(handle);
    EXPECT_EQ(joined(hydraLog()), "delete:never") << "what follows never starts; it goes with the object";
}

TEST_F(TimedTaskTest, ACallbackTaskCallsOnceWhenItsTimeIsUp) {
    int calls = 0;
    // 0.05 s lies between one step (0.033 s) and two (0.067 s), so the call comes in step 2. The
    // task queued behind it has a null callback and must finish without calling anything.
    run(std::make_unique<engine::hydra::VoidCallbackTask>(0.05F, [&calls] { ++calls; }));
    run(std::make_unique<engine::hydra::VoidCallbackTask>(0.0F, nullptr));
    steps(1);
    EXPECT_EQ(calls, 0);
    steps(1);
    EXPECT_EQ(calls, 1);
    steps(3);
    EXPECT_EQ(calls, 1);

    tasks->clear();
    auto loop = std::make_unique<engine::hydra::LoopTask>();
    loop->add(std::make_unique<engine::hydra::VoidCallbackTask>(0.0F, [&calls] { ++calls; }));
    run(std::move(loop));
    // A zero-length body does not make the loop spin inside one step: four steps give four passes,
    // which take the counter from 1 to 5.
    steps(4);
    EXPECT_EQ(calls, 5) << "once per pass of a loop";
}

}  // namespace
}  // namespace kr::test
