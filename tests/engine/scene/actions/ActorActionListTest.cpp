// The action list of actors: root sequences, the pending clear and the action update of the tick.

#include <string>

#include <gtest/gtest.h>

#include "engine/actions/SplitAction.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/actions/SequenceAction.h"
#include "tests/engine/actions/TraceAction.h"

namespace {

using engine::ActorBase;
using kr::test::ActionLog;
using kr::test::take;
using kr::test::TraceAction;

TEST(ActorActionList, ActionsRunFromTheTickAndAFinishedRootIsEmptiedOnTheNextTick) {
    ActionLog log;
    ActorBase actor;
    EXPECT_FALSE(actor.hasActions());
    actor.addAction(nullptr);
    EXPECT_FALSE(actor.hasActions());

    auto* a = actor.addAction(std::make_unique<TraceAction>("a", 0, log));
    EXPECT_TRUE(actor.hasActions());
    EXPECT_EQ(a->getTarget(), &actor);
    actor.tick(0.1F);
    EXPECT_EQ(take(log), "+a a:0.1");
    // The root has finished: this tick empties and restarts it and runs nothing.
    actor.tick(0.1F);
    EXPECT_EQ(take(log), "~a");
    EXPECT_FALSE(actor.hasActions());
    actor.addAction(std::make_unique<TraceAction>("b", 0, log));
    actor.tick(0.1F);
    EXPECT_EQ(take(log), "+b b:0.1");
}

TEST(ActorActionList, ClearWithoutActionsDoesNothing) {
    ActorBase actor;
    actor.clearActions();
    EXPECT_FALSE(actor.areActionsCleared());
    ActionLog log;
    actor.addAction(std::make_unique<TraceAction>("a", 0, log));
    actor.tick(0.1F);
    actor.tick(0.1F);  // empties the root
    take(log);
    EXPECT_FALSE(actor.hasActions());
    actor.clearActions();
    EXPECT_FALSE(actor.areActionsCleared());
}

TEST(ActorActionList, ClearFromInsideAnActionStopsEveryContainerAndDeletesTheOldRootsInTheSameTick) {
    ActionLog log;
    ActorBase actor;
    auto split = std::make_unique<engine::actions::SplitAction>();
    split->addAction(std::make_unique<TraceAction>("a", 1, log, [&] {
        actor.clearActions();
        actor.addAction(std::make_unique<TraceAction>("n", 0, log));
    }));
    split->addAction(std::make_unique<TraceAction>("b", 1, log));
    actor.addAction(std::move(split));
    actor.addAction(std::make_unique<TraceAction>("c", 0, log));
    actor.tick(0.1F);
    // Neither b nor c runs; the old root goes with everything in it at the end of the update.
    EXPECT_EQ(take(log), "+a a:0.1 ~a ~b ~c");
    EXPECT_FALSE(actor.areActionsCleared());
    EXPECT_TRUE(actor.hasActions());
    actor.tick(0.1F);
    EXPECT_EQ(take(log), "+n n:0.1");
}

TEST(ActorActionList, ClearOutsideTheActionUpdateStartsTheNewActionsTwoTicksLater) {
    ActionLog log;
    ActorBase actor;
    actor.addAction(std::make_unique<TraceAction>("a", 1, log));
    actor.tick(0.1F);
    EXPECT_EQ(take(log), "+a a:0.1");
    // As the script's "tick", which runs after the action update, would.
    actor.clearActions();
    actor.addAction(std::make_unique<TraceAction>("n", 0, log));
    EXPECT_TRUE(actor.areActionsCleared());
    // The fresh root runs while the clear is still pending, so nothing starts; then the old root goes.
    actor.tick(0.1F);
    EXPECT_EQ(take(log), "~a");
    actor.tick(0.1F);
    EXPECT_EQ(take(log), "+n n:0.1");
}

TEST(ActorActionList, TheActorDeletesItsActionsWithItself) {
    ActionLog log;
    {
        ActorBase actor;
        actor.addAction(std::make_unique<TraceAction>("a", 1, log));
        actor.clearActions();
        actor.addAction(std::make_unique<TraceAction>("b", 1, log));
    }
    EXPECT_EQ(take(log), "~a ~b");
}

}  // namespace
