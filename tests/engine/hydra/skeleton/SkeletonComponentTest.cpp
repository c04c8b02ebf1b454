// Skeleton components: attaching, the play options, the message order of the control operations, bone
// locations, and crossfades whose poses numpy works out from the glTF the model was converted from
// (skeleton_poses.py).

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/models/SkeletonResource.h"
#include "tests/engine/hydra/skeleton/SkeletonFixture.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"
#include "tools/model/GltfConverter.h"

namespace {

using engine::hydra::AnimationOptions;
using engine::hydra::GameObject;
using engine::hydra::SkeletonComponent;
using kr::test::SkeletonTest;

// Checks skeleton components through their public calls: what play, crossfade, pause, resume and
// stop return, which messages they cause and where the bones end up. The animations move bones in
// known ways, so the x of "Root" can be read as a clock. Bone locations follow from the current
// clocks, while messages reach `log` during a step, which is why most checks step the world first.
// The crossfade tests have no such simple formula: they run this script once to write a model and
// again to print the expected bone positions, then compare step by step.
const std::string kScript =
    std::string(kr::test::sourceDir()) + "/tests/engine/hydra/skeleton/skeleton_poses.py";
constexpr float kStep = 1.0F / 30.0F;

using SkeletonComponentTest = SkeletonTest;

TEST_F(SkeletonComponentTest, ComponentsWithoutASharedSkeletonAnswerNone) {
    // A resource no shared pointer holds could go away under the instance: it is refused.
    const auto shared = skeletonOf(kr::test::animatedModelFile());
    ASSERT_NE(shared, nullptr);
    // A plain stack object, so no shared pointer owns it, which is the condition attaching
    // refuses.
    engine::SkeletonResource unshared(shared->getModel(), nullptr);
    GameObject* const object = make("unshared");
    // An offset away from the origin tells the two fallbacks apart: without an instance the bone
    // location is zero, while the world location is the object's own position.
    object->ensureTransform()->setLocalPosition(Vector3<float>(3, 4, 5));
    // Must be in place before the component is added, since the warning is printed while it
    // attaches.
    dbg::PrintCapture capture;
    auto* const lone = object->addComponent<SkeletonComponent>(&unshared);
    ASSERT_NE(lone, nullptr);
    ASSERT_EQ(capture.messages().size(), 1U);
    EXPECT_NE(capture.messages()[0].find("SkeletonComponent::attached - WARNING - "), std::string::npos);
    EXPECT_NE(capture.messages()[0].find("not held by a shared pointer"), std::string::npos);
    // No resource at all gives the same unattached state as a refused one, so both go through the
    // same calls below.
    auto* const plain = make("plain")->addComponent<SkeletonComponent>();
    ASSERT_NE(plain, nullptr);

    for (SkeletonComponent* const component : {lone, plain}) {
        EXPECT_EQ(component->getInstance(), nullptr);
        EXPECT_EQ(component->play("a"), SkeletonComponent::InvalidAnimationHandle);
        EXPECT_EQ(component->crossfade("a"), SkeletonComponent::InvalidAnimationHandle);
        EXPECT_EQ(component->crossfadeFromFrozenPose("a"), SkeletonComponent::InvalidAnimationHandle);
        component->stop();
        component->pause(1);
        component->resume(1);
        component->stopSingleAnimation(1);
        component->setAnimationClockToEvent(1, "left", 0);
        EXPECT_EQ(component->getCurrentAnimationName(-1), "");
        EXPECT_EQ(component->getBoneLocation("Hand"), Vector3<float>(0, 0, 0));
    }
    EXPECT_EQ(lone->getBoneWorldLocation("Hand"), Vector3<float>(3, 4, 5));
    EXPECT_EQ(system->getRegisteredCount(), 0);
    // The refused plays used up no handle: the next one is still the first.
    EXPECT_EQ(system->getNextHandle(), 1);
    steps(2);
    EXPECT_TRUE(log.empty());
}

TEST_F(SkeletonComponentTest, AttachingRegistersTheSkeletonAtItsRestPose) {
    const auto resource = skeletonOf(kr::test::animatedModelFile());
    SkeletonComponent* const component = skeleton(resource);
    ASSERT_NE(component->getInstance(), nullptr);
    EXPECT_EQ(system->getRegisteredCount(), 1);
    EXPECT_EQ(component->getInstance()->getWorldPose(), resource->getRestWorldPose());
    // Three bones, each with a 4x4 float matrix of 64 bytes.
    EXPECT_EQ(component->getInstance()->getBoneMatrixBytes(), 3 * 64);
    // The chain stands one unit a bone up the y axis; an absent bone is the origin, or the object.
    EXPECT_EQ(component->getBoneLocation("Hand"), Vector3<float>(0, 2, 0));
    EXPECT_EQ(component->getBoneLocation("Tail"), Vector3<float>(0, 0, 0));
    component->getGameObjectPointer()->ensureTransform()->setLocalPosition(Vector3<float>(10, 0, -1));
    // Arm sits at (0, 1, 0) in the model, and the object's position (10, 0, -1) is added to it. No
    // step is needed for the moved transform to count.
    EXPECT_EQ(component->getBoneWorldLocation("Arm"), Vector3<float>(10, 1, -1));
    EXPECT_EQ(component->getBoneWorldLocation("Tail"), Vector3<float>(10, 0, -1));
    component->getGameObjectPointer()->removeComponent(component);
    // Removal unregisters at once, unlike destroying the object, which takes effect in the world's
    // next step.
    EXPECT_EQ(system->getRegisteredCount(), 0);
}

// "a" moves Root's x from 0 to 2 over 2 s: Root's x tells the control's local clock.
TEST_F(SkeletonComponentTest, PlayAppliesTheOptions) {
    struct Case {
        const char* what;
        AnimationOptions options;
        int stepsTaken;
        float rootX;
    };
    // Starts from default options and applies one change, so each row of the table states just
    // what differs from the defaults.
    const auto options = [](auto change) {
        AnimationOptions o;
        change(o);
        return o;
    };
    const std::vector<Case> cases = {
        {"defaults", {}, 15, 15 * kStep},
        {"speed held to 100", options([](AnimationOptions& o) {
             // One step at speed 100 moves the clock by 3.33, which wraps to 1.33 in the 2-second
             // animation. Unlimited, 250 would give 8.33 and wrap to 0.33, so the two are told
             // apart. Looping is needed because the single step already passes the end.
             o.dt_factor = 250;
             o.loop_count = 0;
         }),
         1, std::fmod(100 * kStep, 2.0F)},
        {"negative speed is 0", options([](AnimationOptions& o) { o.dt_factor = -3; }), 10, 0},
        {"half speed", options([](AnimationOptions& o) { o.dt_factor = 0.5F; }), 30, 0.5F},
        {"start offset", options([](AnimationOptions& o) { o.start_offset = 0.5F; }), 15, 0.5F + 15 * kStep},
        {"reversed", options([](AnimationOptions& o) { o.reversed = true; }), 15, 2 - 15 * kStep},
        {"loops", options([](AnimationOptions& o) { o.loop_count = 0; }), 75, 75 * kStep - 2},
    };
    const auto resource = skeletonOf(kr::test::animatedModelFile());
    for (const Case& c : cases) {
        SkeletonComponent* const component = skeleton(resource, c.what);
        EXPECT_GT(component->play("a", c.options), 0) << c.what;
        steps(c.stepsTaken);
        EXPECT_NEAR(component->getBoneLocation("Root").x, c.rootX, 1e-4) << c.what;
        // Each case gets a fresh object, and the old one is removed before the next is made.
        component->getGameObjectPointer()->destroy();
        steps(1);
    }
}

TEST_F(SkeletonComponentTest, CompletionFollowsTheOptions) {
    struct Case {
        const char* what;
        AnimationOptions options;
        // -1: never within 300 steps.
        float completesAfter;
    };
    const auto options = [](auto change) {
        AnimationOptions o;
        change(o);
        return o;
    };
    const std::vector<Case> cases = {
        {"once", {}, 2.0F},
        {"start offset", options([](AnimationOptions& o) { o.start_offset = 0.5F; }), 1.5F},
        {"extra end time", options([](AnimationOptions& o) { o.extra_end_time = 1.0F; }), 3.0F},
        {"two loops at double speed", options([](AnimationOptions& o) {
             // Two passes of 2 s make 4 s of animation, which speed 2 plays in 2 s: the same 60
             // steps as "once".
             o.loop_count = 2;
             o.dt_factor = 2;
         }),
         2.0F},
        {"endless loop", options([](AnimationOptions& o) { o.loop_count = 0; }), -1},
        {"never by itself",
         options([](AnimationOptions& o) { o.extra_end_time = std::numeric_limits<float>::max(); }), -1},
    };
    const auto resource = skeletonOf(kr::test::animatedModelFile());
    for (const Case& c : cases) {
        log.clear();
        SkeletonComponent* const component = skeleton(resource, c.what);
        const int handle = component->play("a", c.options);
        const std::string willStop = "willstop:a:" + std::to_string(handle);
        int stepsTaken = 0;
        // The limit of 300 steps is 10 s, more than three times the longest finite case, so
        // reaching it counts as not completing. The log is searched after every step to find the
        // exact step of completion.
        while (stepsTaken < 300 && std::find(log.begin(), log.end(), willStop) == log.end()) {
            steps(1);
            ++stepsTaken;
        }
        if (c.completesAfter < 0) {
            EXPECT_EQ(stepsTaken, 300) << c.what;
        } else {
            // The step whose clock reaches the completion, give or take the float sum of the steps.
            EXPECT_NEAR(stepsTaken, c.completesAfter * 30, 1) << c.what;
            // The "stopped" line directly follows "willstop" within the same step, so it is last
            // when the loop exits.
            EXPECT_EQ(log.back(), "stopped:a:" + std::to_string(handle)) << c.what;
        }
        component->getGameObjectPointer()->destroy();
        steps(1);
    }
}

TEST_F(SkeletonComponentTest, OperationsQueueTheirMessagesInOrder) {
    SkeletonComponent* const component = skeleton(skeletonOf(kr::test::animatedModelFile()));
    // An unknown name is refused without taking a handle, so the next play still gets 1.
    EXPECT_EQ(component->play("missing"), -1);
    EXPECT_EQ(component->play("a"), 1);
    EXPECT_EQ(component->play("b"), 2);
    steps(1);
    // Both plays use the default channel, so the second ends the first. "a" still gets its full
    // sequence of start, will-stop and stop, although no step ran while it was current.
    EXPECT_EQ(log, (std::vector<std::string>{"started:a:1", "willstop:a:1", "stopped:a:1", "started:b:2"}));

    // A crossfade fades the channel out; the name is the new one's while the old one fades.
    log.clear();
    AnimationOptions other;
    // Keeps "events" out of the crossfade, which affects the channel of its own options; the
    // default is channel 1.
    other.channel_mask = 2;
    other.loop_count = 0;
    EXPECT_EQ(component->play("events", other), 3);
    EXPECT_EQ(component->crossfade("a", {}, 0.2F), 4);
    EXPECT_EQ(component->getCurrentAnimationName(1), "a");
    EXPECT_EQ(component->getCurrentAnimationName(2), "events");
    EXPECT_EQ(component->getCurrentAnimationName(4), "");
    steps(1);
    EXPECT_EQ(log.at(0), "started:events:3");
    // "cancelled" marks the start of the fade-out. The old animation goes on contributing to the
    // pose until its "willstop" and "stopped" arrive at the end of the fade.
    EXPECT_EQ(log.at(1), "cancelled:b:2");
    EXPECT_EQ(log.at(2), "started:a:4");
    // The fade ends 0.2 s on: then b stops.
    log.clear();
    // 0.2 s is 6 steps, and one has already run since the crossfade, which leaves a step to spare
    // for rounding. "b" has by then played about 0.27 s of its roughly 1 s, so it is the fade that
    // stops it and not its own end.
    steps(6);
    EXPECT_EQ(std::count(log.begin(), log.end(), "willstop:b:2"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "stopped:b:2"), 1);

    // Pause holds the clock; a paused animation still counts as current.
    component->stopSingleAnimation(3);
    steps(1);
    EXPECT_EQ(log.back(), "stopped:events:3");
    log.clear();
    const float before = component->getBoneLocation("Root").x;
    component->pause(4);
    steps(3);
    EXPECT_NEAR(component->getBoneLocation("Root").x, before, 1e-4);
    EXPECT_EQ(component->getCurrentAnimationName(1), "a");
    component->resume(4);
    steps(3);
    // Three steps move Root by about 0.1 at normal speed; half of that is enough to show that the
    // clock runs again.
    EXPECT_GT(component->getBoneLocation("Root").x, before + 0.05F);
    // Handles that name no animation are ignored: "a" must still be there for the stop below to
    // end.
    component->pause(-1);
    component->stopSingleAnimation(99);
    component->stop();
    // The name is empty as soon as stop returns, while the "stopped" message waits for the next
    // step.
    EXPECT_EQ(component->getCurrentAnimationName(-1), "");
    steps(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "stopped:a:4"), 1);
}

TEST_F(SkeletonComponentTest, AnEventsOnlyAnimationMovesNoBone) {
    SkeletonComponent* const component = skeleton(skeletonOf(kr::test::animatedModelFile()));
    AnimationOptions slow;
    slow.dt_factor = 0.5F;
    (void)component->play("a", slow);
    AnimationOptions events;
    events.channel_mask = 2;
    // Restricts "events" to its text entries. Without this its bone tracks would take part in the
    // pose and pull Root away from where "a" puts it.
    events.track_mask = SkeletonComponent::TextTrackMask;
    (void)component->play("events", events);
    // "events" alone would put Root's x at 0.9 by now, "a" at half that.
    steps(27);
    // 27 steps are 0.9 s, which at half speed puts "a" at 0.45. The clock of "events" is at 0.9 by
    // then, past both of its entries.
    EXPECT_NEAR(component->getBoneLocation("Root").x, 0.45F, 1e-4);
    EXPECT_EQ(std::count(log.begin(), log.end(), "event:events:2:left"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "event:events:2:right"), 1);
}

TEST_F(SkeletonComponentTest, SettingTheClockToAnEventMovesTheLocalClock) {
    SkeletonComponent* const component = skeleton(skeletonOf(kr::test::animatedModelFile()));
    AnimationOptions looping;
    looping.loop_count = 0;
    const int handle = component->play("events", looping);
    // The offset is added to the entry's time: 0.8 + 0.05 gives 0.85. The two calls after it name
    // an absent entry and an invalid handle, and must leave the clock there.
    component->setAnimationClockToEvent(handle, "right", 0.05F);
    component->setAnimationClockToEvent(handle, "absent", 0.5F);
    component->setAnimationClockToEvent(-1, "left", 0.5F);
    // "events" moves Root's x by one unit a second, so x equals the clock. It is read without a
    // step in between: the new clock counts at once.
    EXPECT_NEAR(component->getBoneLocation("Root").x, 0.85F, 1e-4);
    // The entries up to the new clock come at the next examination, as for a start offset.
    steps(1);
    EXPECT_EQ(log,
              (std::vector<std::string>{"started:events:1", "event:events:1:left", "event:events:1:right"}));
    // Back to "left": the clock went backwards, so the next pass begins.
    log.clear();
    // The clock goes from about 0.88 back to 0.2, which is taken as running over the end into a
    // new pass. "right" at 0.8 is not in that stretch, and "left" counts although the clock lands
    // exactly on it.
    component->setAnimationClockToEvent(handle, "left", 0.0F);
    steps(1);
    EXPECT_EQ(log, (std::vector<std::string>{"event:events:1:left"}));
}

// numpy's crossfades: the bones' model-space positions after each step, from skeleton_poses.py.
class SkeletonCrossfade : public SkeletonTest {
protected:
    // The base fixture comes first, as it provides the world that the skeletons are made in. Then
    // the script writes the glTF into the temporary folder, the converter turns it into a model,
    // and that is loaded from memory. A failed assertion here keeps the test body from running.
    void SetUp() override {
        SkeletonTest::SetUp();
        const kr::test::ProcessResult written = kr::test::runCommand(
            kr::test::shellQuote(kr::test::pythonPath()) + " " + kr::test::shellQuote(kScript) + " write " +
            kr::test::shellQuote(dir.path()));
        ASSERT_EQ(written.exit_code, 0) << written.output;
        const auto converted =
            kr::tools::GltfConverter::convertFile(dir.file("chain.gltf"), os::model::FileEncoding::Plain);
        ASSERT_TRUE(converted.ok) << converted.error;
        resource = skeletonOfBytes(converted.file);
        ASSERT_NE(resource, nullptr);
    }

    // Plays "walk" for `first` steps, then fades to "run" over `duration` seconds and compares
    // four bones after each step up to `last`. The script gets the same numbers, so both sides
    // switch at the same step. A failed ASSERT leaves just this helper, and the caller's own
    // checks still run.
    void expectPosesOf(const std::string& mode, int first, float duration, int last) {
        std::ostringstream command;
        command << kr::test::shellQuote(kr::test::pythonPath()) << " " << kr::test::shellQuote(kScript)
                << " crossfade " << mode << " " << first << " " << duration << " " << last;
        const kr::test::ProcessResult expected = kr::test::runCommand(command.str());
        ASSERT_EQ(expected.exit_code, 0) << expected.output;

        SkeletonComponent* const component = skeleton(resource, mode);
        AnimationOptions looping;
        looping.loop_count = 0;
        ASSERT_GT(component->play("walk", looping), 0);
        steps(first);
        // Any mode other than "frozen" is an ordinary crossfade, in which the old animation goes
        // on moving while it fades.
        const int handle = mode == "frozen" ? component->crossfadeFromFrozenPose("run", looping, duration)
                                            : component->crossfade("run", looping, duration);
        ASSERT_GT(handle, 0);
        std::istringstream lines(expected.output);
        int compared = 0;
        for (int k = first + 1; k <= last; ++k) {
            steps(1);
            int step = 0;
            lines >> step;
            // The script starts each line with its step number. This catches output that has
            // slipped or ended early: when nothing can be read, `step` stays 0, which no k equals.
            ASSERT_EQ(step, k);
            for (const char* const bone : {"hip", "spine", "neck", "head"}) {
                Vector3<float> want;
                lines >> want.x >> want.y >> want.z;
                const Vector3<float> got = component->getBoneLocation(bone);
                EXPECT_NEAR(got.x, want.x, 2e-4) << mode << " step " << k << " " << bone;
                EXPECT_NEAR(got.y, want.y, 2e-4) << mode << " step " << k << " " << bone;
                EXPECT_NEAR(got.z, want.z, 2e-4) << mode << " step " << k << " " << bone;
                ++compared;
            }
        }
        // Four bones for each compared step: 92 for steps 38 to 60 of the fade, 80 for steps 21 to
        // 40 of the frozen pose.
        EXPECT_EQ(compared, (last - first) * 4);
        EXPECT_EQ(component->getCurrentAnimationName(1), "run");
    }

    kr::test::TempDir dir;
    // Held here for the whole test, because a component refuses a skeleton that no shared pointer
    // owns.
    std::shared_ptr<engine::SkeletonResource> resource;
};

// The fade of 0.5 s takes 15 steps, from 37 to 52, so the last 8 compared steps show "run" alone.
TEST_F(SkeletonCrossfade, BlendsTheTwoAnimationsByTheEaseWeights) {
    // Into the second loop of "walk", through the fade and on past it.
    expectPosesOf("fade", 37, 0.5F, 60);
    // The old animation stops once the fade is over.
    EXPECT_EQ(std::count(log.begin(), log.end(), "stopped:walk:1"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "cancelled:walk:1"), 1);
}

TEST_F(SkeletonCrossfade, FromAFrozenPoseBlendsTheHeldPose) {
    // The fade of 0.4 s takes 12 steps and is over around step 32, which leaves 8 steps of "run"
    // alone.
    expectPosesOf("frozen", 20, 0.4F, 40);
    // The walk stops at once; the frozen pose is started and fades out.
    EXPECT_EQ(log.at(1), "willstop:walk:1");
    EXPECT_EQ(log.at(2), "stopped:walk:1");
    EXPECT_EQ(log.at(3), "started:controlled_pose:2");
    EXPECT_EQ(log.at(4), "cancelled:controlled_pose:2");
    EXPECT_EQ(log.at(5), "started:run:3");
    EXPECT_EQ(std::count(log.begin(), log.end(), "stopped:controlled_pose:2"), 1);
}

}  // namespace
