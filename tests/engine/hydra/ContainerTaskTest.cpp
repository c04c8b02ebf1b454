/*
 * Runs the container tasks (sequence, finite loop, endless loop and split) one fixed step at a
 * time and compares the exact order of their children's start, update, stop and delete calls.
 * NoteTask writes each call to a shared log, which the fixture's step() empties before and after a
 * step, so an expected string covers one step only. A container owns the children added to it, and
 * the tests keep raw pointers just to look at them while they live.
 */
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/hydra/ContainerTask.h"
#include "engine/hydra/FiniteLoopTask.h"
#include "engine/hydra/LoopTask.h"
#include "engine/hydra/SequenceTask.h"
#include "engine/hydra/SplitTask.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::ContainerTask;
using engine::hydra::FiniteLoopTask;
using engine::hydra::LoopTask;
using engine::hydra::SequenceTask;
using engine::hydra::SplitTask;

// Adds a NoteTask to the container and returns it.
NoteTask* note(ContainerTask& container, const std::string& name, int length = 1) {
    auto task = std::make_unique<NoteTask>(name, length);
    // The pointer is taken before the move empties the unique_ptr. It is valid only until the
    // container deletes its children.
    NoteTask* const raw = task.get();
    container.add(std::move(task));
    return raw;
}

class ContainerTaskTest : public TaskTest {
protected:
    // The log of the next fixed step.
    std::string step() {
        // Entries left by setup or by an earlier clear are dropped first, so the returned text
        // holds this step's calls alone.
        hydraLog().clear();
        steps(1);
        std::string text = joined(hydraLog());
        hydraLog().clear();
        return text;
    }
};

TEST_F(ContainerTaskTest, ASequenceRunsItsChildrenInTurnEachWithTheWholeStep) {
    auto* const sequence = run(std::make_unique<SequenceTask>());
    NoteTask* const a = note(*sequence, "a");
    NoteTask* const b = note(*sequence, "b", 2);
    NoteTask* const c = note(*sequence, "c", 0);
    // The first child finishes in its only update, and b starts within the same step instead of
    // waiting for the next. With length 2, b then holds the sequence for one more step.
    EXPECT_EQ(step(), "start:a update:a start:b update:b");
    EXPECT_FALSE(sequence->isFinished());
    EXPECT_EQ(step(), "update:b start:c update:c") << "children that finish at once run in the same step";
    EXPECT_TRUE(sequence->isFinished());
    for (const NoteTask* task : {a, b, c}) {
        // Each child gets the full step time, even when an earlier child has already used the same
        // step. No remainder is shared out between them.
        EXPECT_EQ(task->lastDt, world.getDt()) << task->name;
    }
    EXPECT_EQ(step(), "delete:a delete:b delete:c") << "the next tick deletes the finished tasks";
}

// Each pass ends in its own step; the body restarts when the next pass reaches it.
TEST_F(ContainerTaskTest, AFiniteLoopOfThreeRunsItsBodyThreeTimes) {
    auto* const loop = run(std::make_unique<FiniteLoopTask>(3));
    note(*loop, "a");
    note(*loop, "b", 0);
    run(std::make_unique<NoteTask>("after"));
    // The zero-length b still gets one update. Both children are stopped at the end of the pass,
    // which readies them to start again.
    EXPECT_EQ(step(), "start:a update:a start:b update:b stop:a stop:b");
    EXPECT_EQ(loop->getLoopsRemaining(), 2);
    EXPECT_EQ(step(), "start:a update:a start:b update:b stop:a stop:b");
    // The last pass ends the loop, and the next task in the queue starts in that same step.
    EXPECT_EQ(step(), "start:a update:a start:b update:b stop:a stop:b start:after update:after");
    EXPECT_TRUE(loop->isFinished());
}

TEST_F(ContainerTaskTest, AFiniteLoopOfNoPassesStillRunsOneStepOfItsBody) {
    for (const int count : {0, -2}) {
        SCOPED_TRACE(count);
        tasks->clear();
        // This step lets the cleared tasks go before the next case. Anything it logs is dropped by
        // step().
        steps(1);
        auto* const loop = run(std::make_unique<FiniteLoopTask>(count));
        note(*loop, "body", 5);
        run(std::make_unique<NoteTask>("after"));
        // The body has length 5 but gets a single update, because a count of 0 or below ends the
        // loop after its first step. The body is not stopped, so it logs no stop.
        EXPECT_EQ(step(), "start:body update:body start:after update:after");
    }
}

TEST_F(ContainerTaskTest, ALoopRepeatsForEverAndHoldsItsSequence) {
    auto* const loop = run(std::make_unique<LoopTask>());
    note(*loop, "a");
    run(std::make_unique<NoteTask>("never"));
    for (int i = 0; i < 3; ++i) {
        // One pass runs per step even though the body is done at once. Without that limit an
        // endless loop would never return from its update.
        EXPECT_EQ(step(), "start:a update:a stop:a");
    }
    EXPECT_FALSE(loop->isFinished());

    tasks->clear();
    steps(1);
    auto* const idle = run(std::make_unique<LoopTask>());
    run(std::make_unique<NoteTask>("never"));
    EXPECT_EQ(step(), "");
    EXPECT_EQ(step(), "");
    EXPECT_TRUE(idle->isActive()) << "an empty loop restarts every step";
}

TEST_F(ContainerTaskTest, ASplitRunsItsChildrenSideBySideUntilTheSlowestFinishes) {
    auto* const split = run(std::make_unique<SplitTask>());
    NoteTask* const a = note(*split, "a", 1);
    NoteTask* const b = note(*split, "b", 3);
    NoteTask* const c = note(*split, "c", 2);
    run(std::make_unique<NoteTask>("after"));
    // The children are updated in the order they were added, all within one step, and a finished
    // child such as a drops out of the later ones.
    EXPECT_EQ(step(), "start:a update:a start:b update:b start:c update:c");
    EXPECT_EQ(step(), "update:b update:c");
    EXPECT_FALSE(split->isFinished());
    EXPECT_EQ(step(), "update:b start:after update:after");
    EXPECT_TRUE(split->isFinished());
    // Lengths 1, 3 and 2 add up to 6, so no child is updated again after it has finished.
    EXPECT_EQ(a->updates + b->updates + c->updates, 6);

    tasks->clear();
    steps(1);
    run(std::make_unique<SplitTask>());
    run(std::make_unique<NoteTask>("next"));
    EXPECT_EQ(step(), "start:next update:next") << "an empty split finishes at once";
}

TEST_F(ContainerTaskTest, AddingTakesATaskOnce) {
    SequenceTask sequence;
    auto task = std::make_unique<NoteTask>("a");
    NoteTask* const raw = task.get();
    sequence.add(std::move(task));
    // Two unique_ptrs now claim one task. The container has to release the second without
    // deleting, or its own entry would dangle and be deleted twice.
    sequence.add(std::unique_ptr<NoteTask>(raw));  // ours already: given back, not deleted
    sequence.add(nullptr);
    EXPECT_EQ(sequence.getTaskCount(), 1U);
    EXPECT_EQ(sequence.getTask(0), raw);
    EXPECT_EQ(sequence.getTask(1), nullptr);
}

TEST_F(ContainerTaskTest, ClearingDeletesTheChildrenAndStops) {
    SequenceTask sequence;
    sequence.start(object);
    note(sequence, "a");
    note(sequence, "b");
    hydraLog().clear();
    // No update is running here, so the children are deleted before clear returns, unlike in the
    // test below.
    sequence.clear();
    EXPECT_EQ(joined(hydraLog()), "delete:a delete:b");
    EXPECT_EQ(sequence.getTaskCount(), 0U);
    EXPECT_FALSE(sequence.isActive());
}

// A child that clears the container running it: the list empties at once, but the children are
// deleted only once the container's update has returned.
TEST_F(ContainerTaskTest, AClearFromARunningChildWaitsForTheUpdateToReturn) {
    auto* const outer = run(std::make_unique<SequenceTask>());
    auto inner = std::make_unique<SplitTask>();
    SplitTask* const split = inner.get();
    outer->add(std::move(inner));
    NoteTask* const clearer = note(*split, "clearer", 0);
    note(*split, "late");
    // The callback runs deep inside the updates of outer, split and clearer. Deleting at once
    // would destroy the objects whose methods are still on the call stack.
    clearer->onUpdate = [outer](engine::hydra::TaskComponent* /*component*/) {
        outer->clear();
        hydraLog().emplace_back("cleared");
    };
    // Both children are stopped inside clear(), even late, which never started. Then the callback
    // goes on and logs "cleared", and the deletes come last. The split does not go on to start
    // late, because the clear has already stopped it.
    EXPECT_EQ(step(),
              "start:clearer update:clearer stop:clearer stop:late cleared delete:clearer delete:late");
    EXPECT_EQ(outer->getTaskCount(), 0U);
    EXPECT_EQ(step(), "");
}

}  // namespace
}  // namespace kr::test
