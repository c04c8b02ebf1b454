/*
 * Checks how sequences, splits, loops and counted loops walk, restart, own and clear their
 * children, by comparing the text that trace actions append to a log. In that text +a is a start,
 * a:0.1 an update with its dt, -a a restart and ~a a deletion. Two tables hold factories that
 * build a tree on the heap; the table-driven tests adopt the root, give it a target, start it,
 * call update by hand and take the log afterwards. The remaining tests cover ownership, targets
 * and a container that was given no target.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actions/FiniteLoopAction.h"
#include "engine/actions/LoopAction.h"
#include "engine/actions/MoveOffsetAction.h"
#include "engine/actions/SplitAction.h"
#include "engine/actions/WaitFrameAction.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/actions/ContainerAction.h"
#include "engine/scene/actions/SequenceAction.h"
#include "tests/engine/actions/TraceAction.h"

namespace {

using engine::ActorBase;
using engine::actions::Action;
using engine::actions::ContainerAction;
using engine::actions::FiniteLoopAction;
using engine::actions::LoopAction;
using engine::actions::SequenceAction;
using engine::actions::SplitAction;
using kr::test::ActionLog;
using kr::test::take;
using kr::test::TraceAction;

// The tables build trees from fresh objects in one expression; the container adopts each child.
template <class Container>
Container* with(Container* container, std::initializer_list<Action*> children) {
    // The raw pointers are owned by nobody until this loop wraps them, so each must be a fresh
    // heap object that is passed once.
    for (Action* child : children) {
        container->addAction(std::unique_ptr<Action>(child));
    }
    // Returning the concrete type lets a call stand as a child inside another call, as the split
    // inside the loop does, or be returned from a factory.
    return container;
}

// One row of the timing table. The tree comes from a factory because its trace actions need the
// log that the test makes for that row. steps and expected need the same length, since the test
// records one string per step and compares the whole vectors.
struct TimingCase {
    const char* name;
    std::function<ContainerAction*(ActionLog&)> build;
    std::vector<float> steps;
    // Per update: the log of that update, then "| done" when the container reports finished.
    std::vector<std::string> expected;
};

// All times are picked against the durations given to the trace actions: a child finishes in the
// update in which its summed dt reaches its duration, and a duration of 0 finishes in its first
// update.
std::vector<TimingCase> timingCases() {
    return {
        {"sleeps that all finish in one update each get the whole dt",
         [](ActionLog& log) {
             // 0.016 is more than each 0.01, so the sequence passes through all three children in
             // one update, and b and c still get 0.016 rather than what is left of it.
             return with(new SequenceAction(),
                         {new TraceAction("a", 0.01F, log), new TraceAction("b", 0.01F, log),
                          new TraceAction("c", 0.01F, log)});
         },
         {0.016F},
         {"+a a:0.016 +b b:0.016 +c c:0.016 | done"}},
        {"time that a finishing child leaves over is not carried to the next",
         [](ActionLog& log) {
             // The child a reaches 0.6 in the second update, 0.1 past its end, yet b is handed the
             // full 0.3 there. With another 0.3 it stands at 0.6 and is done in the third update;
             // had it got only the 0.1, it would stand at 0.4 and still be running.
             return with(new SequenceAction(),
                         {new TraceAction("a", 0.5F, log), new TraceAction("b", 0.5F, log)});
         },
         {0.3F, 0.3F, 0.3F},
         {"+a a:0.3", "a:0.3 +b b:0.3", "b:0.3 | done"}},
        {"a wait of zero frames waits one (counted in updates without an engine)",
         [](ActionLog& log) {
             // The wait writes nothing to the log, so its one frame shows as the empty first
             // string.
             return with(new SequenceAction(),
                         {new engine::actions::WaitFrameAction(0), new TraceAction("a", 0, log)});
         },
         {0.1F, 0.1F},
         {"", "+a a:0.1 | done"}},
        {"a loop runs a child that finishes at once exactly once per update",
         [](ActionLog& log) { return with(new LoopAction(), {new TraceAction("a", 0, log)}); },
         {0.1F, 0.1F},
         {"+a a:0.1 -a", "+a a:0.1 -a"}},
        {"a loop starts its children again in the next update, never twice in one",
         [](ActionLog& log) {
             // Both children end in the first update. The restart is logged at its end as -a -b,
             // and the next +a comes only with the second update, so a loop of very short children
             // cannot spin within one call.
             return with(new LoopAction(),
                         {new TraceAction("a", 0.1F, log), new TraceAction("b", 0.1F, log)});
         },
         {0.1F, 0.1F},
         {"+a a:0.1 +b b:0.1 -a -b", "+a a:0.1 +b b:0.1 -a -b"}},
        {"a counted loop runs its children that many times",
         [](ActionLog& log) { return with(new FiniteLoopAction(3), {new TraceAction("a", 1, log)}); },
         {1, 1, 1, 1},
         {"+a a:1 -a", "+a a:1 -a", "+a a:1 -a | done", "| done"}},
        {"a counted loop of zero is finished before it runs anything",
         [](ActionLog& log) { return with(new FiniteLoopAction(0), {new TraceAction("a", 1, log)}); },
         {1},
         {"| done"}},
        {"a counted loop of a negative count too",
         [](ActionLog& log) { return with(new FiniteLoopAction(-2), {new TraceAction("a", 1, log)}); },
         {1},
         {"| done"}},
        {"a split runs its children side by side and leaves finished ones alone",
         [](ActionLog& log) {
             // The third step shows that a split whose children have all finished updates none of
             // them and still reports finished.
             return with(new SplitAction(), {new TraceAction("a", 1, log), new TraceAction("b", 2, log)});
         },
         {1, 1, 1},
         {"+a a:1 +b b:1", "b:1 | done", "| done"}},
        {"a split in a loop starts its finished children again once the loop restarts",
         [](ActionLog& log) {
             // The child a ends one update before b and is skipped while b runs on. The loop
             // restarts the split only once both are done, and that restart has to reach a as
             // well, or the third update would log b alone.
             return with(
                 new LoopAction(),
                 {with(new SplitAction(), {new TraceAction("a", 1, log), new TraceAction("b", 2, log)})});
         },
         {1, 1, 1},
         {"+a a:1 +b b:1", "b:1 -a -b", "+a a:1 +b b:1"}},
        {"an empty sequence is finished at once",
         [](ActionLog&) { return new SequenceAction(); },
         {0.1F},
         {"| done"}},
        {"an empty split is finished at once",
         [](ActionLog&) { return new SplitAction(); },
         {0.1F},
         {"| done"}},
        {"an empty loop never finishes", [](ActionLog&) { return new LoopAction(); }, {0.1F, 0.1F}, {"", ""}},
        {"a child appended by the running child is reached in the same update",
         [](ActionLog& log) {
             // The callback runs inside the update of a, while the sequence is walking its
             // children, so the walk has to notice a list that grows under it. The raw capture
             // stays valid because the sequence owns the child that holds the callback.
             auto* sequence = new SequenceAction();
             sequence->addAction(std::make_unique<TraceAction>("a", 0, log, [sequence, &log] {
                 sequence->addAction(std::make_unique<TraceAction>("b", 0, log));
             }));
             return sequence;
         },
         {0.1F},
         {"+a a:0.1 +b b:0.1 | done"}},
        {"children appended to a split while it runs wait for its next update",
         [](ActionLog& log) {
             // Unlike the sequence above, the split does not visit a child that arrives during its
             // walk. It is not finished after the first update either, although a is, because b is
             // still waiting to start.
             auto* split = new SplitAction();
             split->addAction(std::make_unique<TraceAction>("a", 1, log, [split, &log] {
                 split->addAction(std::make_unique<TraceAction>("b", 1, log));
             }));
             return split;
         },
         {1, 1},
         {"+a a:1", "+b b:1 | done"}},
    };
}

// The root is never added to the actor, so nothing but this loop updates it and each step is
// exactly one update.
TEST(ContainerActionTiming, UpdatesFollowTheTable) {
    for (const TimingCase& c : timingCases()) {
        SCOPED_TRACE(c.name);
        ActorBase actor;
        // Declared before the root so that it outlives it: the trace actions write their ~ entries
        // here when the root is deleted at the end of the iteration.
        ActionLog log;
        std::unique_ptr<ContainerAction> root(c.build(log));
        root->setTarget(&actor);
        root->start();
        std::vector<std::string> seen;
        for (const float dt : c.steps) {
            root->update(dt);
            // Taking the log also empties it, which keeps each entry down to what its own update
            // wrote.
            std::string step = take(log);
            if (root->isFinished()) {
                step += step.empty() ? "| done" : " | done";
            }
            seen.push_back(step);
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(ContainerAction, OwnsItsChildrenOnceAndDeletesThemWhenClearedOrDeleted) {
    ActionLog log;
    // The sequence is used without an actor, so each deletion below can come only from the
    // sequence itself.
    auto sequence = std::make_unique<SequenceAction>();
    auto* a = sequence->addAction(std::make_unique<TraceAction>("a", 1, log));
    // This makes a second owner of the same object for a moment. The sequence has to release that
    // pointer instead of letting it delete a child it still holds.
    sequence->addAction(std::unique_ptr<Action>(a));  // already a child: kept once, not deleted twice
    sequence->addAction(nullptr);
    EXPECT_EQ(sequence->getNumActions(), 1U);
    sequence->addAction(std::make_unique<TraceAction>("b", 1, log));
    sequence->start();
    // Half of the duration of a: it is left running and b has not started, so the clear below
    // meets one child of each kind.
    sequence->update(0.5F);
    EXPECT_EQ(take(log), "+a a:0.5");
    // No update is in progress here, so the children are deleted before the call returns, in the
    // order they were added.
    sequence->clearActions();
    EXPECT_EQ(take(log), "~a ~b");
    EXPECT_FALSE(sequence->isActive());
    EXPECT_EQ(sequence->getNumActions(), 0U);
    sequence->addAction(std::make_unique<TraceAction>("c", 1, log));
    // The child c was never started; deleting the container has to delete it all the same.
    sequence.reset();
    EXPECT_EQ(take(log), "~c");
}

TEST(ContainerAction, ChildrenGetTheContainersTargetWhenAddedBeforeAndAfter) {
    ActorBase actor;
    // At this point the sequence has no target to give to its first child. That child can get one
    // only when the actor takes the sequence and the target is passed down.
    auto made = std::make_unique<SequenceAction>();
    auto* early = made->addAction(std::make_unique<engine::actions::MoveOffsetAction>(
        0, engine::actions::InterpAction::Lerp, Vector3<float>{1, 0, 0}));
    auto* sequence = actor.addAction(std::move(made));
    // Added after the container was handed to the actor: it still moves the actor.
    auto* late = sequence->addAction(std::make_unique<engine::actions::MoveOffsetAction>(
        0, engine::actions::InterpAction::Lerp, Vector3<float>{0, 2, 0}));
    EXPECT_EQ(early->getTarget(), &actor);
    EXPECT_EQ(late->getTarget(), &actor);
    // Both moves have duration 0, so a single tick runs them one after the other: (1,0,0) plus
    // (0,2,0) gives the expected (1,2,0). A child without the target would leave its part out.
    actor.tick(0.1F);
    EXPECT_EQ(actor.getLocation(), Vector3<float>(1, 2, 0));
}

TEST(ContainerAction, ContainersWithoutTargetRunTheirChildren) {
    ActionLog log;
    SequenceAction sequence;
    // The nested split makes the update pass through two levels of containers, neither of which
    // was given a target.
    sequence.addAction(std::unique_ptr<Action>(with(new SplitAction(), {new TraceAction("a", 0, log)})));
    sequence.start();
    sequence.update(0.25F);
    EXPECT_EQ(take(log), "+a a:0.25");
    EXPECT_TRUE(sequence.isFinished());
}

// A clear of a container from inside the update of one of its children takes the children out at
// once, ends the walk when the running child returns, and deletes them only then.
struct ClearCase {
    // A row of the clear table; expected is the log of the one update in which the clear happens,
    // deletions included.
    const char* name;
    // Builds the container to update; `clear` is what the running child's callback calls.
    std::function<ContainerAction*(ActionLog&, std::function<void()>& clear)> build;
    std::string expected;
};

// Each factory fills clear only after it has allocated the container, since the callback needs its
// address. The child captures the caller's function object by reference, so that object has to
// live as long as the tree.
std::vector<ClearCase> clearCases() {
    return {
        {"a sequence cleared by its running child",
         [](ActionLog& log, std::function<void()>& clear) {
             auto* s = new SequenceAction();
             clear = [s] { s->clearActions(); };
             return with(s,
                         {new TraceAction("a", 0, log, [&clear] { clear(); }), new TraceAction("b", 0, log)});
         },
         "+a a:0.1 ~a ~b"},
        {"a split cleared by its first child runs no other",
         [](ActionLog& log, std::function<void()>& clear) {
             // In an ordinary update the split would go on to b. Here b is deleted without ever
             // logging a +b.
             auto* s = new SplitAction();
             clear = [s] { s->clearActions(); };
             return with(s,
                         {new TraceAction("a", 0, log, [&clear] { clear(); }), new TraceAction("b", 0, log)});
         },
         "+a a:0.1 ~a ~b"},
        {"a loop cleared by its child does not restart",
         [](ActionLog& log, std::function<void()>& clear) {
             // The child has finished when it returns, which would normally restart the loop; the
             // missing -a shows that the clear comes first.
             auto* s = new LoopAction();
             clear = [s] { s->clearActions(); };
             return with(s, {new TraceAction("a", 0, log, [&clear] { clear(); })});
         },
         "+a a:0.1 ~a"},
        {"an outer sequence cleared from deep inside stops the inner walk too",
         [](ActionLog& log, std::function<void()>& clear) {
             // Two walks are open when the clear comes, and the inner sequence is itself one of
             // the children taken out. It has to stay alive until its own update has returned;
             // then it goes with a and b, before c.
             auto* outer = new SequenceAction();
             clear = [outer] { outer->clearActions(); };
             auto* inner = with(new SequenceAction(), {new TraceAction("a", 0, log, [&clear] { clear(); }),
                                                       new TraceAction("b", 0, log)});
             return with(outer, {inner, new TraceAction("c", 0, log)});
         },
         "+a a:0.1 ~a ~b ~c"},
        {"a child added right after the clear stays and waits for the next update",
         [](ActionLog& log, std::function<void()>& clear) {
             // The clear must take out only the children present when it is called. If the
             // deferred deletion emptied the list at the end instead, n would be lost with a.
             auto* s = new SequenceAction();
             clear = [s, &log] {
                 s->clearActions();
                 s->addAction(std::make_unique<TraceAction>("n", 0, log));
             };
             return with(s, {new TraceAction("a", 0, log, [&clear] { clear(); })});
         },
         "+a a:0.1 ~a"},
    };
}

TEST(ContainerAction, ClearFromInsideARunningChildIsDeferredUntilItReturns) {
    for (const ClearCase& c : clearCases()) {
        SCOPED_TRACE(c.name);
        ActorBase actor;
        ActionLog log;
        // Lives outside the tree and is declared before the root, because the callbacks inside the
        // tree refer to it.
        std::function<void()> clear;
        std::unique_ptr<ContainerAction> root(c.build(log, clear));
        root->setTarget(&actor);
        root->start();
        root->update(0.1F);
        EXPECT_EQ(take(log), c.expected);
        // Holds even for the row that adds n after the clear: a new child does not make the
        // container active again, only start does.
        EXPECT_FALSE(root->isActive());
        // The container itself is usable afterwards: what was added after the clear runs once it
        // is started again.
        root->start();
        root->update(0.1F);
        const std::string after = take(log);
        // Only the row that adds n still has a child here. The others start and update an empty
        // container, which must log nothing.
        if (root->getNumActions() > 0) {
            EXPECT_EQ(after, "+n n:0.1");
        } else {
            EXPECT_EQ(after, "");
        }
        root.reset();
    }
}

}  // namespace
