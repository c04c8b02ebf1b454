/*
 * Runs task components through fixed steps and checks what they do in two ways: the order of the
 * start, update, stop and delete entries that note tasks write to a shared log, and the positions
 * that tweens give their objects. The first tests cover root sequences, clearing, and the order
 * and lifetime of ticked components. The last three run the same looped tween twice, once directly
 * in the loop and once inside a further sequence, and require equal results whatever interrupts
 * them. Raw task pointers kept by the tests own nothing, so they may be used only while the
 * component still holds the task.
 */
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/LoopTask.h"
#include "engine/hydra/MoveOffsetTask.h"
#include "engine/hydra/SequenceTask.h"
#include "engine/hydra/TaskComponent.h"
#include "engine/hydra/TaskComponentSystem.h"
#include "engine/hydra/TransformComponent.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::TaskComponent;
using engine::hydra::TaskComponentSystem;

// Puts `tween` into `loop`, directly or, for a tree the task system must walk, one sequence further
// down; answers the tween.
engine::hydra::MoveOffsetTask* addTween(engine::hydra::LoopTask& loop,
                                        std::unique_ptr<engine::hydra::MoveOffsetTask> tween, bool walked) {
    // Taken before the move, because `tween` is null once the loop or the inner sequence owns the
    // task. The pointer stays usable only as long as that owner keeps the tween.
    engine::hydra::MoveOffsetTask* const raw = tween.get();
    if (walked) {
        auto inner = std::make_unique<engine::hydra::SequenceTask>();
        inner->add(std::move(tween));
        loop.add(std::move(inner));
    } else {
        loop.add(std::move(tween));
    }
    return raw;
}

// Adds single-step logging to the inherited task fixture, whose `object` and `tasks` the tests
// below use directly.
class TaskComponentTest : public TaskTest {
protected:
    // The log of the next fixed step.
    std::string step() {
        // Entries left by earlier steps would otherwise show up in the answer, so the result
        // covers this one step, as in "start:a update:a".
        hydraLog().clear();
        steps(1);
        std::string text = joined(hydraLog());
        hydraLog().clear();
        return text;
    }
    // Queues a note that takes `length` updates to finish and answers it for callbacks. With the
    // default of 1 it starts, updates and finishes in one step and is deleted in the next; with 3
    // it goes on updating in the following steps.
    NoteTask* note(const std::string& name, int length = 1) {
        return run(std::make_unique<NoteTask>(name, length));
    }
};

// The root sequence comes into being with the first real task, not with the component: a null task
// leaves the list empty, and the first note makes one active sequence at index 0.
TEST_F(TaskComponentTest, TheFirstTaskMakesARunningRootSequenceAndATaskIsStoredOnce) {
    EXPECT_TRUE(tasks->getRootSequences().empty());
    tasks->add(nullptr);
    EXPECT_TRUE(tasks->getRootSequences().empty()) << "a null task makes nothing";
    NoteTask* const a = note("a");
    // Hands over a second owning pointer to a task the component already holds. The task count of
    // 1 below shows that it is not entered again; the task must end up with a single owner, or it
    // would be deleted twice.
    tasks->add(std::unique_ptr<NoteTask>(a));
    ASSERT_EQ(tasks->getRootSequences().size(), 1U);
    const engine::hydra::SequenceTask& root = *tasks->getRootSequences()[0];
    EXPECT_TRUE(root.isActive());
    EXPECT_EQ(root.getIndex(), 0U);
    EXPECT_EQ(root.getTaskCount(), 1U);
    // Adding the component a second time answers the existing one, so the object's queue is
    // neither replaced nor doubled.
    EXPECT_EQ(object->addComponent<TaskComponent>(), tasks) << "one per object";
}

// A clear takes effect only if the last root sequence holds something. It then puts a new empty
// sequence behind the old one, which stays until the next step.
TEST_F(TaskComponentTest, ClearingNothingChangesNothing) {
    tasks->clear();
    EXPECT_TRUE(tasks->getRootSequences().empty());
    EXPECT_FALSE(tasks->isCleared());
    note("a");
    tasks->clear();
    EXPECT_TRUE(tasks->isCleared());
    // Two sequences exist at this point: the old one still holding a, and the empty one that
    // receives later tasks. The second clear finds the empty one last and adds no third.
    ASSERT_EQ(tasks->getRootSequences().size(), 2U);
    tasks->clear();
    EXPECT_EQ(tasks->getRootSequences().size(), 2U) << "the last sequence is empty";
    // The note was cleared before it ever ran, so its deletion is logged without a start or an
    // update.
    EXPECT_EQ(step(), "delete:a");
    EXPECT_EQ(tasks->getRootSequences().size(), 1U);
    EXPECT_FALSE(tasks->isCleared());
}

// A task that clears its component stops the running sequence at the next task boundary; the old
// sequence goes at the end of the same tick, and what the task adds afterwards runs in the new one.
TEST_F(TaskComponentTest, AClearFromARunningTaskTakesEffectAtOnce) {
    // The callback runs while the sequence that holds a is being walked, so that sequence cannot
    // be freed on the spot. The log shows this: both deletions come after a's update, and b goes
    // without ever starting.
    NoteTask* const a = note("a");
    note("b");
    a->onUpdate = [](TaskComponent* component) {
        component->clear();
        component->add(std::make_unique<NoteTask>("c"));
    };
    EXPECT_EQ(step(), "start:a update:a delete:a delete:b");
    // The cleared sequence is already gone after this step, and the one left holds c, which first
    // runs in the next step.
    ASSERT_EQ(tasks->getRootSequences().size(), 1U);
    EXPECT_FALSE(tasks->isCleared());
    EXPECT_EQ(step(), "start:c update:c");
}

// Finishing and emptying happen in different ticks: the step that finishes the last task leaves it
// stored, and the next one deletes it and makes the sequence ready to run again.
TEST_F(TaskComponentTest, AFinishedSequenceIsEmptiedAndReArmedAtTheNextTick) {
    note("a");
    EXPECT_EQ(step(), "start:a update:a");
    EXPECT_EQ(step(), "delete:a") << "emptied, nothing updated";
    note("b");
    EXPECT_EQ(step(), "start:b update:b") << "the re-armed sequence runs what comes later";

    // A task added after the last one finished but before the next tick keeps the sequence going;
    // the finished ones stay until it finishes again.
    note("c");
    EXPECT_EQ(step(), "start:c update:c");
    // The note b finished two steps earlier but is deleted only now, together with c and in the
    // order they were added, because adding c kept the sequence from being emptied.
    EXPECT_EQ(step(), "delete:b delete:c");
}

// Destroying an object and removing its component both stop the ticking at once, while the tasks
// are deleted after the other components have been updated. A length of 5 keeps the last note busy
// through all four steps, so no entry comes from a task that merely ran out.
TEST_F(TaskComponentTest, ComponentsOfDestroyedOrStrippedObjectsAreNotTicked) {
    auto* const taskSystem = world.getComponentSystem<TaskComponentSystem>();
    note("a", 5);
    engine::hydra::GameObject* const other = make();
    auto* const otherTasks = other->addComponent<TaskComponent>();
    otherTasks->add(std::make_unique<NoteTask>("b", 5));
    engine::hydra::GameObject* const third = make();
    third->addComponent<TaskComponent>()->add(std::make_unique<NoteTask>("c", 5));
    EXPECT_EQ(step(), "start:a update:a start:b update:b start:c update:c") << "in order of creation";
    // The count of three includes the component of the fixture's own object, which was made first
    // and therefore logs first.
    EXPECT_EQ(taskSystem->getLinkedCount(), 3);

    object->destroy();
    EXPECT_EQ(step(), "update:b update:c delete:a") << "freed with its tasks at the step's end";
    // Only the component goes here and its object lives on, yet the log has the same shape as for
    // a destroyed object: no update for b, and its deletion at the end.
    other->removeComponent(otherTasks);
    EXPECT_EQ(step(), "update:c delete:b");
    EXPECT_EQ(taskSystem->getLinkedCount(), 1);
    EXPECT_EQ(taskSystem->getCreatedCount(), 1);
    EXPECT_EQ(step(), "update:c");
}

// Destructions in any pattern, then creations: the walk keeps creation order over the survivors and
// the newcomers, whatever gaps the freed components left. The expected order is a plain list
// filtered by hand.
TEST_F(TaskComponentTest, CreationOrderSurvivesDestructionsInAnyPattern) {
    auto* const taskSystem = world.getComponentSystem<TaskComponentSystem>();
    // The fixture's own component would add one to each linked count below, so it is destroyed
    // first, and a step is run to let the destruction take effect.
    object->destroy();
    steps(1);
    struct Case {
        const char* pattern;  // x: destroyed after the first step
    };
    for (const Case& c : {Case{"x..x..x..x.."}, Case{"xxxxxxxx...."}, Case{"....xxxxxxxx"},
                          Case{".x.x.x.x.x.x"}, Case{"xxxxxxxxxxxx"}, Case{"............"}}) {
        SCOPED_TRACE(c.pattern);
        const std::string pattern = c.pattern;
        std::vector<engine::hydra::GameObject*> made;
        std::vector<std::string> alive;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            engine::hydra::GameObject* const o = make();
            // A length of 1000 keeps each note running through the whole case, so a component
            // drops out of the walk only by being destroyed.
            o->addComponent<TaskComponent>()->add(std::make_unique<NoteTask>("n" + std::to_string(i), 1000));
            made.push_back(o);
        }
        // Starts all the notes, so that survivors log a bare update in the checked step while the
        // newcomers also log a start.
        steps(1);
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == 'x') {
                made[i]->destroy();
                // The clean-up loop below skips null entries; without this it would call destroy
                // on an object that has already been freed.
                made[i] = nullptr;
            } else {
                alive.push_back("update:n" + std::to_string(i));
            }
        }
        // Frees the destroyed components before the newcomers are made, so the newcomers meet
        // whatever gaps the pattern has left.
        steps(1);
        for (std::size_t i = 0; i < 3; ++i) {
            engine::hydra::GameObject* const o = make();
            const std::string name = "m" + std::to_string(i);
            o->addComponent<TaskComponent>()->add(std::make_unique<NoteTask>(name, 1000));
            made.push_back(o);
            alive.push_back("start:" + name);
            alive.push_back("update:" + name);
        }
        EXPECT_EQ(step(), joined(alive));
        // Each survivor adds one entry to the list and each of the three newcomers adds two, hence
        // the subtraction. For "x..x..x..x.." there are 8 survivors, 8 + 6 = 14 entries and 14 - 3
        // = 11 linked components.
        EXPECT_EQ(taskSystem->getLinkedCount(), static_cast<int>(alive.size()) - 3);
        for (engine::hydra::GameObject* const o : made) {
            if (o != nullptr) {
                o->destroy();
            }
        }
        steps(1);
        EXPECT_EQ(taskSystem->getLinkedCount(), 0);
        hydraLog().clear();
    }
}

// A task that makes an object with tasks of its own: the walk reaches the new component at its end.
TEST_F(TaskComponentTest, ComponentsMadeDuringATickAreTickedInTheSameWalk) {
    NoteTask* const a = note("a", 3);
    a->onUpdate = [this](TaskComponent* /*component*/) {
        // The callback runs at each update of a, and the label check keeps it from making a second
        // object. In the second step the object is still there, so that step logs just a's update
        // and the deletion of the finished late note.
        if (world.findGameObjectByLabel("late")) {
            return;
        }
        engine::hydra::GameObject* const late = make("late");
        late->addComponent<TaskComponent>()->add(std::make_unique<NoteTask>("late"));
    };
    EXPECT_EQ(step(), "start:a update:a start:late update:late");
    EXPECT_EQ(step(), "update:a delete:late");
}

// Neither a layer bit nor an empty layer mask keeps an object's tasks from running, and changing
// the mask between steps does not restart the task: the second step logs an update without a
// start.
TEST_F(TaskComponentTest, LayeredAndUnlayeredObjectsAreTickedByDefault) {
    note("a", 3);
    object->setLayers(0x4);
    EXPECT_EQ(step(), "start:a update:a");
    object->setLayers(0);
    EXPECT_EQ(step(), "update:a");
}

// A root sequence around a loop around a position tween is the commonest running tree, and the
// system steps it without the containers' walk. Whatever happens to it, it must move its object
// exactly as the same tween does one sequence further down, where the containers walk every step.
// Without interruptions the position also follows the tween's passes, worked out here on their own:
// a pass lasts the steps it takes to spend the duration, and the next one starts in the next step.
TEST_F(TaskComponentTest, ALoopedTweenMovesItsObjectAsTheWalkedOneDoes) {
    using Vec = Vector3<float>;
    constexpr float kDuration = 0.25F;
    constexpr float kLength = 2.0F;
    struct Case {
        const char* name;
        int at;  // the step before which it happens; 0 for nothing
        int what;
    };
    enum { kNothing, kClear, kStopLoop, kStopTween, kMoveObject, kQueueAnother };
    const std::vector<Case> cases = {
        {"nothing", 0, kNothing},
        {"a clear", 11, kClear},
        {"the loop stopped", 9, kStopLoop},
        {"the tween stopped", 5, kStopTween},
        {"the object moved", 7, kMoveObject},
        {"a task queued behind the loop", 4, kQueueAnother},
    };
    // Counts the steps of a pass by repeated float subtraction, as the tween's remaining time runs
    // down, since a division could round to a different count. With a dt of 1/32 the 0.25 is spent
    // after exactly 8 steps.
    const float dt = world.getDt();
    int perPass = 0;
    float left = kDuration;
    while (left > 0.0F) {
        left -= dt;
        ++perPass;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Runner {
            engine::hydra::GameObject* object;
            TaskComponent* tasks;
            engine::hydra::LoopTask* loop;
            engine::hydra::MoveOffsetTask* tween;
        };
        std::vector<Runner> runners;
        // Both trees live in the same world and advance in the same steps, the direct one as
        // runner 0 and the walked one as runner 1.
        for (const bool nested : {false, true}) {
            engine::hydra::GameObject* const o = make(nested ? "walked" : "direct");
            // Starting at x = 1 instead of the origin tells an offset added to the object's place
            // from a position simply written over it.
            o->ensureTransform()->setLocalPosition({1, 0, 0});
            auto loop = std::make_unique<engine::hydra::LoopTask>();
            auto* const rawLoop = loop.get();
            auto* const rawTween = addTween(*loop,
                                            std::make_unique<engine::hydra::MoveOffsetTask>(
                                                kDuration, engine::easing::Lerp, Vec(kLength, 0, 0)),
                                            nested);
            auto* const component = o->addComponent<TaskComponent>();
            component->add(std::move(loop));
            runners.push_back({o, component, rawLoop, rawTween});
        }
        // Four whole passes and three steps of a fifth, so the loop's wrap-around is seen several
        // times and the run ends in the middle of a pass.
        for (int k = 1; k <= 4 * perPass + 3; ++k) {
            if (k == c.at) {
                // The change reaches both runners before the same step; changing them a step apart
                // would make their positions differ for reasons unrelated to how the trees are
                // stepped.
                for (const Runner& r : runners) {
                    switch (c.what) {
                        case kClear:
                            r.tasks->clear();
                            break;
                        case kStopLoop:
                            r.loop->stop();
                            break;
                        case kStopTween:
                            r.tween->stop();
                            break;
                        case kMoveObject:
                            r.object->getTransformComponent()->moveAlongVector({0, 1, 0}, 3.0F);
                            break;
                        case kQueueAnother:
                            r.tasks->add(std::make_unique<engine::hydra::MoveOffsetTask>(
                                kDuration, engine::easing::Lerp, Vec(0, 0, 5)));
                            break;
                        default:
                            break;
                    }
                }
            }
            steps(1);
            SCOPED_TRACE(k);
            const Vec direct = runners[0].object->getTransformComponent()->getLocalPosition();
            // Compared for exact equality, because both ways of stepping must do the same float
            // arithmetic. A tolerance would hide a rounding difference that grows from pass to
            // pass.
            ASSERT_EQ(direct, runners[1].object->getTransformComponent()->getLocalPosition());
            if (c.what == kNothing) {
                // Steps count from 1, so k - 1 is split into whole passes and the place within
                // one. With 8 steps a pass, k = 9 gives pass 1 and step 1, a share of 1/8 and x =
                // 1 + 2 * 1.125 = 3.25. The last step of a pass counts as a full share, even if dt
                // overshoots the duration.
                const int pass = (k - 1) / perPass;
                const int into = (k - 1) % perPass + 1;
                const double share = into == perPass ? 1.0 : into * static_cast<double>(dt) / kDuration;
                EXPECT_NEAR(direct.x, 1.0 + kLength * (pass + share), 1e-4);
            }
        }
    }
}

// The commonest running tree (a loop of a position tween, then a task that takes over when it
// ends) interrupted by every kind of change, from outside the step and from another component's
// tick in it. The same tree one sequence further down is always walked; both must move their
// objects alike, hand over and log alike, at the same place of each step (a component before and
// one after each runner read its position), and follow an incremental model of the tween.
TEST_F(TaskComponentTest, AnInterruptedTweenLoopRunsAsTheWalkedOneDoes) {
    using Vec = Vector3<float>;
    using engine::hydra::GameObject;
    using engine::hydra::LoopTask;
    using engine::hydra::MoveOffsetTask;
    auto* const taskSystem = world.getComponentSystem<TaskComponentSystem>();
    constexpr float kDuration = 0.25F;
    constexpr double kLength = 2.0;
    const float dt = world.getDt();
    int perPass = 0;
    float left = kDuration;
    while (left > 0.0F) {
        left -= dt;
        ++perPass;
    }
    // The cases place changes up to 4 steps into a pass. With fewer than 5 steps in a pass, such a
    // change would fall on its end or in the next one, and the case would no longer test what its
    // name says.
    ASSERT_GE(perPass, 5);

    enum What {
        kNothing,
        kStopTween,
        kRestartTween,
        kStopLoop,
        kClearLoop,
        kAddToLoop,
        kQueueOnComponent,
        kClearComponent,
        kStopRootSequence,
        kMoveObject,
        kRemoveTransform,
        kDestroyComponent,
    };
    // What the change does to the model.
    enum Effect { kNone, kRestart, kFreeze, kRaise, kRebase, kExtraHandOver };
    // One interruption: what is done, when, and what the model must then expect. With `fromTick`
    // the driver's task makes the change inside the step; otherwise it is made between steps.
    // `tweenLives` tells whether the tween may still be read through its raw pointer afterwards.
    struct Case {
        const char* name;
        What what;
        int pass;  // the step of the change: this many passes in ...
        int into;  // ... and then this many steps (the change comes before the runners tick)
        bool fromTick;
        Effect effect;
        bool tweenLives;
    };
    const std::vector<Case> cases = {
        {"nothing", kNothing, 0, 0, false, kNone, true},
        {"the tween stopped", kStopTween, 0, 4, false, kRestart, true},
        {"the tween stopped in the step", kStopTween, 1, 3, true, kRestart, true},
        {"the tween stopped before its last step", kStopTween, 1, 0, true, kRestart, true},
        {"the tween stopped as a pass begins", kStopTween, 1, 1, true, kRestart, true},
        {"the tween restarted", kRestartTween, 0, 3, true, kRestart, true},
        {"the loop stopped", kStopLoop, 1, 2, false, kRestart, true},
        {"the loop cleared in the step", kClearLoop, 0, 4, true, kFreeze, false},
        {"a task added to the loop", kAddToLoop, 0, 3, false, kExtraHandOver, true},
        {"a task queued behind the loop in the step", kQueueOnComponent, 0, 4, true, kNone, true},
        {"the component cleared", kClearComponent, 0, 4, false, kFreeze, false},
        {"the component cleared in the step", kClearComponent, 1, 2, true, kFreeze, false},
        {"the root sequence stopped in the step", kStopRootSequence, 0, 3, true, kFreeze, true},
        {"the object moved", kMoveObject, 0, 4, false, kRaise, true},
        {"the object moved in the step", kMoveObject, 1, 3, true, kRaise, true},
        {"the transform removed in the step", kRemoveTransform, 0, 4, true, kRebase, true},
        {"the component destroyed", kDestroyComponent, 0, 3, false, kFreeze, false},
        {"the component destroyed in the step", kDestroyComponent, 1, 3, true, kFreeze, false},
    };
    // One of the two trees under comparison. The prefix marks its log entries, "p." for the tree
    // that can be packed and "w." for the walked one.
    struct Runner {
        std::string prefix;
        GameObject* object = nullptr;
        TaskComponent* tasks = nullptr;
        LoopTask* loop = nullptr;
        MoveOffsetTask* tween = nullptr;
        std::vector<float> before;  // the x its earlier neighbour read in each step
        std::vector<float> after;   // and its later one
    };
    // An object without a transform reads as -1000, far from any position in these runs, so that a
    // watcher ticking right after a removal has no null pointer to follow.
    const auto xOf = [](const GameObject* o) {
        const engine::hydra::TransformComponent* const t = o->getTransformComponent();
        return t == nullptr ? -1000.0F : t->getLocalPosition().x;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps count from 1, so a pass of 1 with an `into` of 0 is the last step of the first
        // pass: step 8 with 8 steps a pass, while (1, 3) is step 11. For "nothing" the value is 0,
        // which no step equals.
        const int at = c.what == kNothing ? 0 : c.pass * perPass + c.into;
        std::vector<GameObject*> made;
        // Sized once and never grown, because the watchers' callbacks keep references to these
        // elements and their vectors; a reallocation would leave them dangling.
        std::vector<Runner> runners(2);
        runners[0].prefix = "p.";
        runners[1].prefix = "w.";
        // Makes the case's change on both runners, either between steps or from the driver's
        // update. Where it frees the tween, the loop or the component, the runner's pointers to
        // them must not be used again.
        const auto change = [&]() {
            for (Runner& r : runners) {
                switch (c.what) {
                    case kStopTween:
                        r.tween->stop();
                        break;
                    case kRestartTween:
                        r.tween->start(r.object);
                        break;
                    case kStopLoop:
                        r.loop->stop();
                        break;
                    case kClearLoop:
                        r.loop->clear();
                        break;
                    case kAddToLoop:
                        r.loop->add(std::make_unique<NoteTask>(r.prefix + "extra"));
                        break;
                    case kQueueOnComponent:
                        r.tasks->add(std::make_unique<NoteTask>(r.prefix + "queued"));
                        break;
                    case kClearComponent:
                        r.tasks->clear();
                        break;
                    case kStopRootSequence:
                        r.tasks->getRootSequences().back()->stop();
                        break;
                    case kMoveObject:
                        r.object->getTransformComponent()->moveAlongVector({0, 1, 0}, 3.0F);
                        break;
                    case kRemoveTransform:
                        r.object->removeComponent(r.object->getTransformComponent());
                        break;
                    case kDestroyComponent:
                        r.tasks->destroy();
                        break;
                    case kNothing:
                        break;
                }
            }
        };
        // Declared ahead of the loop that counts it, because the driver's callback reads it to
        // recognise the step of the change.
        int step = 0;
        // Made before all the watchers and runners, so its component ticks first and a change from
        // its update comes before either runner moves in that step.
        GameObject* const driver = make("driver");
        made.push_back(driver);
        // Long enough to outlast the run: a driver that finished early would never make its
        // change.
        auto driverNote = std::make_unique<NoteTask>("driver", 1 << 20);
        driverNote->onUpdate = [&](TaskComponent* /*component*/) {
            if (c.fromTick && step == at) {
                change();
            }
        };
        driver->addComponent<TaskComponent>()->add(std::move(driverNote));
        for (Runner& r : runners) {
            const bool walked = r.prefix == "w.";
            // Adds an object whose task notes the runner's x once per step. Components tick in
            // creation order, so calling this before and after making the runner's object puts one
            // reading on each side of the runner's tick.
            const auto watch = [&](std::vector<float>& into) {
                GameObject* const o = make("watcher");
                made.push_back(o);
                auto n = std::make_unique<NoteTask>("watch", 1 << 20);
                n->onUpdate = [&r, &into, xOf](TaskComponent* /*component*/) {
                    into.push_back(xOf(r.object));
                };
                o->addComponent<TaskComponent>()->add(std::move(n));
            };
            watch(r.before);
            r.object = make(walked ? "walked" : "packed");
            made.push_back(r.object);
            r.object->ensureTransform()->setLocalPosition({1, 0, 0});
            auto loop = std::make_unique<LoopTask>();
            r.loop = loop.get();
            r.tween = addTween(*loop,
                               std::make_unique<MoveOffsetTask>(kDuration, engine::easing::Lerp,
                                                                Vec(static_cast<float>(kLength), 0, 0)),
                               walked);
            // Follows the tween in the loop, so its log entries mark the step in which a pass
            // ends. The tween itself logs nothing.
            loop->add(std::make_unique<NoteTask>(r.prefix + "hand"));
            r.tasks = r.object->addComponent<TaskComponent>();
            r.tasks->add(std::move(loop));
            watch(r.after);
        }

        // The model: the position, the steps into the running pass and the tween's remaining time.
        double x = 1.0;
        double y = 0.0;
        int into = 0;
        float remaining = kDuration;
        bool frozen = false;
        bool extra = false;
        // The part of the offset covered after n steps of a pass. The last step yields exactly 1,
        // since dt need not divide the duration evenly; with a dt of 1/32, three steps give 3/32 /
        // 0.25 = 0.375.
        const auto share = [&](int n) {
            return n == perPass ? 1.0 : n * static_cast<double>(dt) / kDuration;
        };
        std::vector<float> modelX;
        const int total = 4 * perPass + 3;
        int packedSteps = 0;
        for (step = 1; step <= total; ++step) {
            SCOPED_TRACE(step);
            // The model changes before it computes this step, because in both modes the change
            // comes before the runners tick.
            if (step == at) {
                if (!c.fromTick) {
                    change();
                }
                switch (c.effect) {
                    case kRestart:
                        // A restart keeps the distance covered so far and begins a full pass from
                        // there. With 8 steps a pass and the change at step 4, x stands at 1.75,
                        // and this step moves it by 1/8 of the offset to 2.0.
                        into = 0;
                        break;
                    case kFreeze:
                        frozen = true;
                        break;
                    case kRaise:
                        y += 3.0;
                        break;
                    case kRebase:
                        // The tween goes on without the old transform, and the object then has a
                        // new one starting at the origin. Later offsets therefore add up from 0
                        // and not from the former place.
                        x = 0.0;
                        y = 0.0;
                        break;
                    case kExtraHandOver:
                        extra = true;
                        break;
                    case kNone:
                        break;
                }
            }
            std::string expectedLog;
            if (!frozen) {
                if (into == 0) {
                    remaining = kDuration;
                }
                // Adds the difference between two shares instead of computing x from the step
                // number, so a raise, a rebase or a restart in mid-pass carries over into the
                // following steps.
                x += kLength * (share(into + 1) - share(into));
                remaining -= dt;
                ++into;
                // The tasks behind the tween run in the same step that ends the pass, and the loop
                // then stops them. The next pass begins with the following step, when `remaining`
                // is set again.
                if (into == perPass) {
                    expectedLog = extra
                                      ? "start:hand update:hand start:extra update:extra stop:hand stop:extra"
                                      : "start:hand update:hand stop:hand";
                    into = 0;
                }
            }
            hydraLog().clear();
            steps(1);
            std::vector<std::string> logs(2);
            // Sorts the log by runner and removes the prefix, so the two can be compared as text:
            // "start:p.hand" becomes "start:hand" in the first log. Entries of the driver and the
            // watchers match neither prefix and drop out.
            for (const std::string& entry : hydraLog()) {
                for (std::size_t i = 0; i < 2; ++i) {
                    const std::size_t colon = entry.find(':');
                    if (entry.compare(colon + 1, runners[i].prefix.size(), runners[i].prefix) == 0) {
                        std::string stripped = entry;
                        stripped.erase(colon + 1, runners[i].prefix.size());
                        logs[i] += (logs[i].empty() ? "" : " ") + stripped;
                    }
                }
            }
            ASSERT_EQ(logs[0], logs[1]);
            // In the step of the change the log may also hold entries from the change itself, such
            // as deletions, which the model does not predict. There the two runners are only
            // compared with each other.
            if (step != at) {
                EXPECT_EQ(logs[0], expectedLog);
            }
            const engine::hydra::TransformComponent* const pt = runners[0].object->getTransformComponent();
            const engine::hydra::TransformComponent* const wt = runners[1].object->getTransformComponent();
            // Holds in the removal case too: by the end of the step in which the transform was
            // taken away, the tween's object must have one again.
            ASSERT_NE(pt, nullptr);
            ASSERT_NE(wt, nullptr);
            ASSERT_EQ(pt->getLocalPosition(), wt->getLocalPosition());
            EXPECT_NEAR(pt->getLocalPosition().x, x, 1e-4);
            EXPECT_NEAR(pt->getLocalPosition().y, y, 1e-4);
            EXPECT_EQ(pt->getLocalPosition().z, 0.0F);
            // One reading per step on each side shows that the neighbours are ticked exactly once,
            // even after the runner between them has been cleared or destroyed.
            for (const Runner& r : runners) {
                ASSERT_EQ(r.before.size(), static_cast<std::size_t>(step));
                ASSERT_EQ(r.after.size(), static_cast<std::size_t>(step));
            }
            EXPECT_EQ(runners[0].before.back(), runners[1].before.back()) << "read before the runner's tick";
            EXPECT_EQ(runners[0].after.back(), pt->getLocalPosition().x) << "read after it";
            // Until its own tick, the runner must stand where the last step left it. A packed tree
            // moved ahead of its place in the order would show the new x here. The first step has
            // no earlier position to compare with.
            if (c.what == kNothing && step > 1) {
                EXPECT_EQ(runners[0].before.back(), modelX.back());
            }
            modelX.push_back(pt->getLocalPosition().x);
            // Once a change has freed the tween, its pointer dangles, so from that step on the
            // getters are left alone.
            if (c.tweenLives || step < at) {
                EXPECT_EQ(runners[0].tween->getRemaining(), runners[1].tween->getRemaining());
                EXPECT_EQ(runners[0].tween->getProgress(), runners[1].tween->getProgress());
                EXPECT_EQ(runners[0].tween->isFinished(), runners[1].tween->isFinished());
                if (!frozen) {
                    // An exact match, because the model subtracts the same float dt. At the end of
                    // a pass the value may lie below zero; it is compared as it is and reset only
                    // when the next pass begins.
                    EXPECT_EQ(runners[0].tween->getRemaining(), remaining);
                }
            }
            packedSteps += taskSystem->getPackedCount() == 1 ? 1 : 0;
            ASSERT_LE(taskSystem->getPackedCount(), 1U) << "the walked tree is never packed";
            // The condition on `into` leaves out changes that come right after a hand-over, when
            // the tree is not packed. That is so for the case at pass 1, step 1.
            if (step == at - 1 && into >= 1) {
                EXPECT_EQ(taskSystem->getPackedCount(), 1U) << "the change finds the tree packed";
            }
        }
        // With 8 steps a pass there are 35 steps in all: 7 packed ones in each of four passes and
        // 3 in the fifth make 31, which is 35 - 4.
        if (c.what == kNothing) {
            // Packed after every step but the four that end a pass and hand over.
            EXPECT_EQ(packedSteps, total - 4);
        }
        for (GameObject* const o : made) {
            o->destroy();
        }
        // Lets the destructions take effect while the locals captured by the callbacks are still
        // in scope, and leaves the next case without objects from this one.
        steps(1);
        EXPECT_EQ(taskSystem->getPackedCount(), 0U);
    }
}

// Seeded runs of many changes, several at a time and on trees the system has packed again since
// the last: every pair of a packed tree and the same tree one sequence further down moves its
// object alike and logs alike, step after step, the changes made between steps and from ticks.
TEST_F(TaskComponentTest, SeededChangesKeepPackedAndWalkedTreesAlike) {
    using Vec = Vector3<float>;
    using engine::hydra::GameObject;
    using engine::hydra::LoopTask;
    using engine::hydra::MoveOffsetTask;
    auto* const taskSystem = world.getComponentSystem<TaskComponentSystem>();
    // Unlike in the test above, `loop` and `tween` are replaced whenever a change frees what they
    // point to, so they can be read after every step.
    struct Runner {
        std::string prefix;
        bool walked = false;
        GameObject* object = nullptr;
        TaskComponent* tasks = nullptr;
        LoopTask* loop = nullptr;
        MoveOffsetTask* tween = nullptr;
    };
    // A tween of `duration` into the loop, one sequence down for a walked runner.
    const auto tweenInto = [](Runner& r, float duration, int curve) {
        r.tween = addTween(
            *r.loop, std::make_unique<MoveOffsetTask>(duration, curve, Vec(1.5F, -0.5F, 0.25F)), r.walked);
    };
    // Queues a new loop of a tween and a hand-over note and points the runner at both. The loop's
    // raw pointer is taken before its ownership passes to the component.
    const auto freshLoop = [&](Runner& r, float duration, int curve) {
        auto loop = std::make_unique<LoopTask>();
        r.loop = loop.get();
        tweenInto(r, duration, curve);
        r.loop->add(std::make_unique<NoteTask>(r.prefix + "hand"));
        r.tasks->add(std::move(loop));
    };
    // Must match the switch below: draws of 0 to 7 have cases of their own, and 8 falls to the
    // default.
    constexpr int kChanges = 9;
    const auto change = [&](Runner& r, int what, float duration, int curve) {
        switch (what) {
            case 0:
                r.tween->stop();
                break;
            case 1:
                r.tween->start(r.object);
                break;
            case 2:
                r.loop->stop();
                break;
            case 3:
                // Clearing frees the tween, so a new one goes in at once to keep `r.tween` valid.
                // The hand-over note is gone as well, and this loop then runs the tween alone.
                r.loop->clear();
                tweenInto(r, duration, curve);
                break;
            case 4:
                // The new loop goes into the sequence that the clear opens, and the runner's
                // pointers move to it before the old tasks are freed.
                r.tasks->clear();
                freshLoop(r, duration, curve);
                break;
            case 5:
                r.tasks->add(std::make_unique<NoteTask>(r.prefix + "queued"));
                break;
            case 6:
                r.object->getTransformComponent()->moveAlongVector({0, 0, 1}, 0.75F);
                break;
            case 7:
                r.object->removeComponent(r.object->getTransformComponent());
                break;
            default:
                // Reads the tween and changes nothing: asking a packed tree for its state must not
                // alter how it runs afterwards.
                static_cast<void>(r.tween->getRemaining() + r.tween->getProgress());
                break;
        }
    };
    for (const unsigned seed : {1U, 2U, 3U, 4U}) {
        SCOPED_TRACE(seed);
        // The standard fixes the output of mt19937 for a given seed, so a failing seed and step
        // can be reproduced exactly.
        std::mt19937 random(seed);
        constexpr int kPairs = 6;
        // Elements 2 * pair and 2 * pair + 1 are the packed and the walked tree of one pair. The
        // driver's callback refers to this vector, which keeps its size throughout.
        std::vector<Runner> runners(2 * kPairs);
        std::vector<GameObject*> made;
        // Changes asked for from a tick: (pair, what, duration, curve) for the next step.
        struct Pending {
            int pair;
            int what;
            float duration;
            int curve;
        };
        // Filled between steps and emptied by the driver during the next one. The driver was
        // created first, so its changes reach both trees of a pair before either ticks.
        std::vector<Pending> fromTick;
        GameObject* const driver = make("driver");
        made.push_back(driver);
        auto driverNote = std::make_unique<NoteTask>("driver", 1 << 20);
        driverNote->onUpdate = [&](TaskComponent* /*component*/) {
            for (const Pending& p : fromTick) {
                change(runners[2 * p.pair], p.what, p.duration, p.curve);
                change(runners[2 * p.pair + 1], p.what, p.duration, p.curve);
            }
            // Without this, the same changes would be made again in each later step.
            fromTick.clear();
        };
        driver->addComponent<TaskComponent>()->add(std::move(driverNote));
        // Runner 6, for example, is the packed tree of pair 3 with the prefix "3p.", and runner 7
        // its walked twin "3w.". The pairs start with durations from 0.1 to 0.35, so their passes
        // end in different steps.
        for (int i = 0; i < 2 * kPairs; ++i) {
            Runner& r = runners[i];
            const int pair = i / 2;
            r.walked = i % 2 == 1;
            r.prefix = std::to_string(pair) + (r.walked ? "w." : "p.");
            r.object = make(r.prefix);
            made.push_back(r.object);
            r.object->ensureTransform()->setLocalPosition({static_cast<float>(pair), 0, 0});
            r.tasks = r.object->addComponent<TaskComponent>();
            freshLoop(r, 0.1F + 0.05F * static_cast<float>(pair), pair % 5);
        }
        int packedSteps = 0;
        constexpr int kSteps = 240;
        for (int step = 1; step <= kSteps; ++step) {
            SCOPED_TRACE(step);
            for (int pair = 0; pair < kPairs; ++pair) {
                // A pair is changed in about one step out of six, which leaves the system time to
                // pack its tree again between changes.
                if (random() % 6 != 0) {
                    continue;
                }
                // The values in braces are evaluated from left to right, which fixes the order of
                // the three draws and with it the run of each seed. Durations go from 0.05 to 0.3
                // and curves from 0 to 4.
                const Pending p{pair, static_cast<int>(random() % kChanges),
                                0.05F + 0.05F * static_cast<float>(random() % 6),
                                static_cast<int>(random() % 5)};
                if (random() % 2 == 0) {
                    change(runners[2 * pair], p.what, p.duration, p.curve);
                    change(runners[2 * pair + 1], p.what, p.duration, p.curve);
                } else {
                    fromTick.push_back(p);
                }
            }
            hydraLog().clear();
            steps(1);
            std::vector<std::string> logs(runners.size());
            // Removes the pair's prefix but keeps the kind of entry, so "update:2p.hand" and
            // "update:2w.hand" both become "update:hand". The driver's entries begin with no
            // runner's prefix and are left out.
            for (const std::string& entry : hydraLog()) {
                const std::size_t colon = entry.find(':');
                for (std::size_t i = 0; i < runners.size(); ++i) {
                    if (colon != std::string::npos &&
                        entry.compare(colon + 1, runners[i].prefix.size(), runners[i].prefix) == 0) {
                        logs[i] += entry.substr(0, colon + 1) +
                                   entry.substr(colon + 1 + runners[i].prefix.size()) + " ";
                    }
                }
            }
            for (int pair = 0; pair < kPairs; ++pair) {
                const Runner& p = runners[2 * pair];
                const Runner& w = runners[2 * pair + 1];
                ASSERT_EQ(logs[2 * pair], logs[2 * pair + 1]) << "pair " << pair;
                const engine::hydra::TransformComponent* const pt = p.object->getTransformComponent();
                const engine::hydra::TransformComponent* const wt = w.object->getTransformComponent();
                // Presence is compared before position, so a transform missing on just one side
                // fails here instead of being followed as a null pointer.
                ASSERT_EQ(pt == nullptr, wt == nullptr) << "pair " << pair;
                if (pt != nullptr) {
                    ASSERT_EQ(pt->getLocalPosition(), wt->getLocalPosition()) << "pair " << pair;
                }
                ASSERT_EQ(p.tween->getRemaining(), w.tween->getRemaining()) << "pair " << pair;
                ASSERT_EQ(p.tween->getProgress(), w.tween->getProgress()) << "pair " << pair;
            }
            // Half the runners are walked trees, so a count above the number of pairs would mean
            // that one of those had been packed.
            ASSERT_LE(taskSystem->getPackedCount(), static_cast<std::size_t>(kPairs));
            packedSteps += taskSystem->getPackedCount() > 0 ? 1 : 0;
        }
        // Guards against an empty success: if the trees were hardly ever packed, the comparisons
        // above would mostly set one walked tree against another.
        EXPECT_GT(packedSteps, kSteps / 2) << "the packed step took part";
        for (GameObject* const o : made) {
            o->destroy();
        }
        steps(1);
        EXPECT_EQ(taskSystem->getPackedCount(), 0U);
    }
}

}  // namespace
}  // namespace kr::test
