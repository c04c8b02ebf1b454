// The skeleton component system: event detection across loops and backwards, the delivery pass with
// handlers that pause or start animations, destroyed skeletons, and handles per world.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/World.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "tests/engine/hydra/skeleton/SkeletonFixture.h"

namespace {

using engine::hydra::AnimationOptions;
using engine::hydra::SkeletonComponent;
using engine::hydra::SkeletonComponentSystem;
using kr::test::SkeletonTest;

using SkeletonComponentSystemTest = SkeletonTest;

// Plays animations on skeletons in a stepped world and compares the messages their handlers
// receive with exact lists. A call such as play queues its messages under a handle; a later step
// moves the clocks, looks for the text entries they passed and delivers the queue, and each
// delivery ends up in the fixture's `log` as kind, animation name and handle, with the entry's
// text added for events. So a test has to step, or call advance and deliver itself, before it
// reads `log`. The prefix filter here drops the start and stop lines for the test that is
// concerned with events alone.
std::vector<std::string> eventsOf(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                 [](const std::string& line) { return line.rfind("event:", 0) == 0; });
    return out;
}

// Events "left" at 0.2 and "right" at 0.8 of a looping 1-second animation, played forwards or backwards
// at speeds that pass several entries in one step: every pass of the clock over an entry delivers it
// once, in the order the clock passes them. The expectation walks the clock in small steps.
TEST_F(SkeletonComponentSystemTest, EventsFireOnceEachInTimeOrderAcrossLoops) {
    struct Case {
        bool reversed;
        float speed;
        int stepsTaken;
    };
    const auto resource = skeletonOf(kr::test::animatedModelFile());
    // With steps of 1/30 s the four runs play about 3.17, 4.67, 3.17 and 2.5 seconds of the
    // animation and so pass 6, 9, 6 and 5 entries. None of them ends close to an entry, where
    // rounding could decide whether it counts.
    for (const Case& c : {Case{false, 1, 95}, Case{false, 7, 20}, Case{true, 1, 95}, Case{true, 3, 25}}) {
        log.clear();
        SkeletonComponent* const component = skeleton(resource);
        AnimationOptions options;
        options.loop_count = 0;
        options.dt_factor = c.speed;
        options.reversed = c.reversed;
        // Handles go on counting within one world, so later cases do not get 1 again; the expected
        // lines are built from the returned value.
        const int handle = component->play("events", options);
        steps(c.stepsTaken);

        // Brute force: the local time of every millionth of the run, and the entries it crosses.
        std::vector<std::string> expected;
        const double total = c.stepsTaken * static_cast<double>(world->getDt()) * c.speed;
        const auto local = [&](double played) {
            const double t = c.reversed ? 1.0 - std::fmod(played, 1.0) : std::fmod(played, 1.0);
            return t;
        };
        const std::pair<double, const char*> entries[2] = {{0.2, "left"}, {0.8, "right"}};
        if (!c.reversed) {
            // The first examination sees no entry before 0.
            const long ticks = std::lround(total * 1e5);
            // Each tick is 1e-5 s of played time, far shorter than the gap between the entries, so
            // a tick crosses at most one of them and the order of `expected` is the order of the
            // ticks.
            for (long i = 1; i <= ticks; ++i) {
                const double a = local(static_cast<double>(i - 1) / 1e5);
                const double b = local(static_cast<double>(i) / 1e5);
                for (const auto& [time, text] : entries) {
                    // The interval is open at a and closed at b, so an entry lying exactly on a
                    // tick's border belongs to one tick and is not counted twice. When b < a the
                    // clock wrapped, and the interval is the tail after a plus the head up to b.
                    if ((a < time && time <= b) || (b < a && (time > a || time <= b))) {
                        expected.push_back("event:events:" + std::to_string(handle) + ":" + text);
                    }
                }
            }
        } else {
            const long ticks = std::lround(total * 1e5);
            for (long i = 1; i <= ticks; ++i) {
                // Backwards the clock starts at 1. The strict comparison with a would leave out an
                // entry at exactly 1, so the first tick starts a hair above it.
                const double a = i == 1 ? 1.0 + 1e-9 : local(static_cast<double>(i - 1) / 1e5);
                const double b = local(static_cast<double>(i) / 1e5);
                for (int e = 1; e >= 0; --e) {
                    const double time = entries[e].first;
                    // The mirror of the forward test: closed at b, open at a. Here b > a marks the
                    // wrap, as when the local time goes from 0.00001 up to 1, and what is crossed
                    // is the rest below a plus everything from b upwards.
                    if ((b <= time && time < a) || (b > a && (time < a || time >= b))) {
                        expected.push_back("event:events:" + std::to_string(handle) + ":" +
                                           entries[e].second);
                    }
                }
            }
        }
        EXPECT_EQ(eventsOf(log), expected) << "reversed " << c.reversed << " speed " << c.speed;
        // The old skeleton has to be gone before the next case, or its endless loop would go on
        // adding events to the shared log. The extra step lets the world remove it.
        component->getGameObjectPointer()->destroy();
        steps(1);
    }
}

TEST_F(SkeletonComponentSystemTest, ALoopWrapDeliversTheTailBeforeTheHead) {
    SkeletonComponent* const component = skeleton(skeletonOf(kr::test::animatedModelFile()));
    AnimationOptions options;
    options.loop_count = 0;
    (void)component->play("events", options);
    // Local clocks 0.9, 0.1 and 0.3.
    for (const float dt : {0.9F, 0.2F, 0.2F}) {
        // Calling the two halves of the pass directly allows uneven time steps, which place the
        // clock exactly around the wrap. The bar pushed afterwards shows which pass delivered
        // what.
        system->advance(dt);
        system->deliver();
        log.push_back("|");
    }
    // The first pass goes from 0 to 0.9 and crosses both entries. The second goes from 0.9 over
    // the end to 0.1 and crosses none, hence two bars in a row; the third reaches 0.3 and crosses
    // 0.2 again.
    EXPECT_EQ(log, (std::vector<std::string>{"started:events:1", "event:events:1:left",
                                             "event:events:1:right", "|", "|", "event:events:1:left", "|"}));
}

TEST_F(SkeletonComponentSystemTest, AnEventAtZeroComesAfterItsStart) {
    SkeletonComponent* const component = skeleton(skeletonOf(kr::test::animatedModelFile()));
    (void)component->play("zero");
    AnimationOptions offset;
    offset.start_offset = 0.5F;
    // A channel of its own lets this animation run beside "zero"; on the same channel it would
    // stop it.
    offset.channel_mask = 2;
    (void)component->play("events", offset);
    steps(1);
    // The start offset still delivers the entry before it at the first examination.
    EXPECT_EQ(log, (std::vector<std::string>{"started:zero:1", "started:events:2", "event:zero:1:go",
                                             "event:events:2:left"}));
}

TEST_F(SkeletonComponentSystemTest, AWillStopHandlerThatPausesKeepsTheLastFrame) {
    SkeletonComponent* const component = skeleton(skeletonOf(kr::test::animatedModelFile()));
    auto* const hooked = component->getGameObjectPointer()->getComponent<kr::test::AnimationRecorder>();
    bool pauseIt = true;
    // The hook holds `pauseIt` by reference, so clearing the flag further down changes what the
    // installed handler does.
    hooked->hook = [&](const std::string& kind, int handle) {
        if (kind == "willstop" && pauseIt) {
            component->pause(handle);
        }
    };
    const int handle = component->play("b");
    steps(40);
    // The 40 steps run well past the end of "b". Pausing from inside the handler cancels the
    // release that would follow, and the paused animation does not announce its end again on the
    // remaining steps.
    EXPECT_EQ(std::count(log.begin(), log.end(), "willstop:b:1"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "stopped:b:1"), 0);
    EXPECT_NEAR(component->getBoneLocation("Root").x, -1.0F, 1e-4);
    EXPECT_EQ(component->getCurrentAnimationName(1), "b");
    // Resumed, it completes again and is released.
    pauseIt = false;
    component->resume(handle);
    steps(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "willstop:b:1"), 2);
    EXPECT_EQ(log.back(), "stopped:b:1");
    // The record outlives the "stopped" message by a step, so the count is read after one more.
    steps(1);
    EXPECT_EQ(system->getRecordCount(), 0);
}

TEST_F(SkeletonComponentSystemTest, AnimationsStartedByHandlersJoinTheSamePass) {
    SkeletonComponent* const component = skeleton(skeletonOf(kr::test::animatedModelFile()));
    auto* const hooked = component->getGameObjectPointer()->getComponent<kr::test::AnimationRecorder>();
    hooked->hook = [&](const std::string& kind, int /*handle*/) {
        // By the time "willstop" arrives the ending animation no longer counts as current, so the
        // name over all channels is empty and "a" can start.
        if (kind == "willstop" && component->getCurrentAnimationName(-1).empty()) {
            (void)component->play("a");
        }
    };
    (void)component->play("b");
    // "b" ends on step 30 or 31, depending on how the float steps add up. Either way the same
    // three lines are last, as "a" logs nothing after its start.
    steps(31);
    // Guards the iterator arithmetic below: end() - 3 on a shorter log would be undefined.
    ASSERT_GE(log.size(), 4U);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"willstop:b:1", "stopped:b:1", "started:a:2"}));
}

TEST_F(SkeletonComponentSystemTest, ADestroyedSkeletonGetsNoMoreMessages) {
    SkeletonComponent* const component = skeleton(skeletonOf(kr::test::animatedModelFile()));
    (void)component->play("events");
    AnimationOptions other;
    other.channel_mask = 2;
    (void)component->play("a", other);
    // Records exist from the play call on, before any step has run.
    EXPECT_EQ(system->getRecordCount(), 2);
    // Destroyed with its messages queued: the world removes it after the step, and nothing reaches it.
    component->getGameObjectPointer()->destroy();
    steps(1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(system->getSkeletonCount(), 0);
    // The skeleton leaves the count in the step that removes the object; its two records are given
    // up one step later.
    steps(1);
    EXPECT_EQ(system->getRecordCount(), 0);
    EXPECT_TRUE(system->getQueue().empty());
}

TEST_F(SkeletonComponentSystemTest, EachWorldHandsOutItsOwnHandles) {
    const auto resource = skeletonOf(kr::test::animatedModelFile());
    auto other = std::make_unique<engine::hydra::World>();
    other->initialize();
    other->created();
    auto* const otherSystem = static_cast<SkeletonComponentSystem*>(
        other->addComponentSystem(std::make_unique<SkeletonComponentSystem>()));
    // The component receives a raw pointer, but the resource must be held by a shared pointer to
    // be accepted; `resource` does that for both worlds.
    auto* const there = other->createGameObject().get()->addComponent<SkeletonComponent>(resource.get());
    SkeletonComponent* const here = skeleton(resource);
    EXPECT_EQ(here->play("a"), 1);
    EXPECT_EQ(there->play("a"), 1);
    EXPECT_EQ(here->play("b"), 2);
    EXPECT_EQ(there->play("events"), 2);
    EXPECT_EQ(otherSystem->getNextHandle(), 3);
    // Destroys the second world with its system and component, so `there` and `otherSystem` dangle
    // from here on. The first world must still step and deliver normally.
    other.reset();
    steps(1);
    EXPECT_EQ(log.back(), "started:b:2");
}

}  // namespace
