// The camera's spring against a numpy model of the same spring, its setup and intro positions, the
// shake, the switches of following, and the cases where what it follows is missing.

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "engine/hydra/TransformComponent.h"
#include "game/NativeCameraComponent.h"
#include "tests/game/BehaviorWorldFixture.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using game::NativeCameraComponent;

// The target's path: steady to the right, a jump up at step 12, back down from step 30.
Vector2<float> targetAt(int step) {
    // The later range is tested first, because a step of 30 or more also passes the test for 12.
    // Step 11 gives (2.75, 0), step 12 gives (3, 1.5) and step 30 gives (7.5, -0.5).
    const float y = step >= 30 ? -0.5F : (step >= 12 ? 1.5F : 0.0F);
    return {0.25F * static_cast<float>(step), y};
}

// Each test starts with a camera whose script is an empty table and a separate object to follow.
// Nothing is followed until the test itself calls setup and then activate.
class NativeCameraComponentTest : public BehaviorWorldTest {
protected:
    void SetUp() override {
        BehaviorWorldTest::SetUp();
        cameraObject = make("camera");
        camera = attach<NativeCameraComponent>(cameraObject, table("{}"));
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use camera without checking it again.
        ASSERT_NE(camera, nullptr);
        target = make("ninja");
    }

    // Returned by value, so a position kept before further steps still holds the old place and can
    // be compared with the new one.
    [[nodiscard]] Vector3<float> position() const {
        return cameraObject->getTransformComponent()->getLocalPosition();
    }

    GameObject* cameraObject = nullptr;
    NativeCameraComponent* camera = nullptr;
    GameObject* target = nullptr;
};

// Drives one camera through all the cases, so setup also has to undo whatever the previous case
// left behind. The target's positions are recorded while the camera runs, then the same list is
// given to the Python model and the two paths are compared.
TEST_F(NativeCameraComponentTest, FollowsAMovingTargetAsTheSpringModelDoes) {
    struct Case {
        bool soft;
        Vector3<float> base;
        Vector2<float> offset;
    };
    const Case cases[] = {
        {true, {0.0F, 0.0F, 0.0F}, {1.0F, 0.5F}},
        {false, {0.0F, 0.0F, 0.0F}, {1.0F, 0.5F}},
        {true, {0.01F, -0.02F, 0.5F}, {-0.5F, 2.0F}},
    };
    constexpr int kSteps = 45;
    // The first steps, where the camera gathers speed, the steps at and just after both jumps of
    // the target, and the last one. These are step numbers from 1, so the vectors are read at step
    // - 1.
    const int checked[] = {1, 2, 3, 5, 8, 12, 13, 20, 30, 31, 45};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "soft " << c.soft << ", base z " << c.base.z);
        camera->setup(8.0F, c.base);
        // The base plays no part in where setup puts the camera: the third case has a base z of
        // 0.5 and still starts at exactly 8.
        EXPECT_EQ(position(), Vector3<float>(0.0F, 0.0F, 8.0F));
        target->getTransformComponent()->setLocalPosition({0.0F, 0.0F, 0.0F});
        camera->activate(engine::hydra::GameObjectHandle(target), c.offset, c.soft);
        // The model below is given the stiffness and damping read back from the camera. Without
        // these two checks a wrong constant would go into both sides and the paths would still
        // agree.
        EXPECT_EQ(camera->getStiffness(), c.soft ? 20.0F : 100.0F);
        EXPECT_EQ(camera->getDamping(), c.soft ? 4.0F : 20.0F);

        std::vector<Vector3<float>> seen;
        std::ostringstream targets;
        for (int step = 1; step <= kSteps; ++step) {
            const Vector2<float> at = targetAt(step);
            // The target moves before the world steps, so step n chases targetAt(n), the same
            // pairing the model's list has. The z of 3 is not passed to the model, so agreement in
            // z also shows that the target's depth is ignored.
            target->getTransformComponent()->setLocalPosition({at.x, at.y, 3.0F});
            targets << "(" << at.x << ", " << at.y << "),";
            steps(1);
            seen.push_back(position());
        }

        std::ostringstream script;
        // Nine significant digits carry a float through text without loss, which matters for
        // values such as 0.01. The target positions are multiples of 0.25 up to 11.25, so their
        // stream prints them exactly at its default precision.
        script.precision(9);
        script << "import sys\nsys.path.insert(0, '" << sourceDir() << "/tests/game')\n"
               << "import camera_spring\n"
               << "for p in camera_spring.follow(" << camera->getStiffness() << ", " << camera->getDamping()
               << ", " << world->getDt() << ", 8.0, (" << c.base.x << ", " << c.base.y << ", " << c.base.z
               << "), (" << c.offset.x << ", " << c.offset.y << "), (0.0, 0.0), [" << targets.str() << "]):\n"
               << "    print('%.9g %.9g %.9g' % p)\n";
        std::istringstream model(runPython(script.str()));
        std::vector<Vector3<float>> expected;
        // Reading stops at the first text that is not a number, so a script that fails leaves a
        // short list. The size check after the loop catches that before anything is indexed.
        for (Vector3<float> p; model >> p.x >> p.y >> p.z;) {
            expected.push_back(p);
        }
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(kSteps));
        for (const int step : checked) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const Vector3<float>& want = expected[step - 1];
            const Vector3<float>& got = seen[step - 1];
            EXPECT_NEAR(got.x, want.x, 1e-5F);
            EXPECT_NEAR(got.y, want.y, 1e-5F);
            EXPECT_NEAR(got.z, want.z, 1e-6F);
        }
        // The step after deactivate lets the pending follow step finish before the next case
        // activates the camera again.
        camera->deactivate();
        steps(1);
    }
}

TEST_F(NativeCameraComponentTest, OneStepFromRestMatchesTheHandWorkedValues) {
    // At rest at the origin, goal (1, 0), k 100, d 20, dt 1/30: vx = 100 / 30, x = vx / 30.
    camera->setup(5.0F, {});
    target->getTransformComponent()->setLocalPosition({1.0F, 0.0F, 0.0F});
    camera->activate(engine::hydra::GameObjectHandle(target), {}, false);
    steps(1);
    EXPECT_NEAR(camera->getVelocity().x, 3.3333333F, 1e-5F);
    // The position moves by the velocity just computed in the same step. With the velocity from
    // before the step, which is 0, x would still be 0 here.
    EXPECT_NEAR(position().x, 0.1111111F, 1e-6F);
    EXPECT_EQ(position().z, 5.0F);
}

TEST_F(NativeCameraComponentTest, SetupTiltsDownAndTheIntroJumpsAside) {
    camera->setup(6.0F, {0.0F, 0.0F, 0.0F});
    // Facing (0, -0.45, 0) from (0, 0, 6): the forward axis points there.
    const Vector3<float> forward = cameraObject->getTransformComponent()->getForwardVector();
    const Vector3<float> want = Vector3<float>(0.0F, -0.45F, -6.0F).normalized();
    // Only magnitudes are compared, so the axis may point either way along the line of sight. The
    // expected direction is about (0, -0.0748, -0.9972).
    EXPECT_NEAR(std::fabs(forward.x), 0.0F, 1e-5F);
    EXPECT_NEAR(std::fabs(forward.y), std::fabs(want.y), 1e-4F);
    EXPECT_NEAR(std::fabs(forward.z), std::fabs(want.z), 1e-4F);

    target->getTransformComponent()->setLocalPosition({4.0F, 1.0F, 0.0F});
    camera->activate(engine::hydra::GameObjectHandle(target), {}, true);
    // Ten steps toward (4, 1) give the camera some speed, so the zero velocity expected after the
    // jump shows that enterIntro cleared it.
    steps(10);
    camera->enterIntro();
    EXPECT_EQ(position(), Vector3<float>(-5.0F, -2.6F, 6.0F));
    EXPECT_EQ(camera->getVelocity(), Vector2<float>(0.0F, 0.0F));
    EXPECT_TRUE(camera->isActive()) << "the intro jump leaves following as it was";
    steps(1);
    EXPECT_GT(position().x, -5.0F) << "pulled back toward the target";
    EXPECT_GT(position().y, -2.6F);
}

TEST_F(NativeCameraComponentTest, ShakeKicksOnlyTheVerticalVelocity) {
    camera->setup(6.0F, {});
    for (const std::uint32_t seed : {0U, 7U, 123456U}) {
        engine::random::instance().seed(seed);
        // A second generator with the same seed predicts the number shake will draw. This holds
        // only while shake takes its value from the first draw of the shared generator.
        engine::random reference(seed);
        const double r = reference.draw();
        const Vector2<float> before = camera->getVelocity();
        camera->shake();
        const Vector2<float> after = camera->getVelocity();
        EXPECT_EQ(after.x, before.x);
        const float kick = after.y - before.y;
        // The divisor is 2 to the power 29, so a draw of 1073741824 adds 2 and gives a kick of 11.
        // Kicks add up over the seeds, since no step runs to damp them, hence the difference from
        // the velocity before.
        EXPECT_NEAR(kick, r / 536870912.0 + 9.0, 1e-5);
        EXPECT_GE(kick, 9.0F);
        EXPECT_LT(kick, 13.0F);
    }
    EXPECT_EQ(position(), Vector3<float>(0.0F, 0.0F, 6.0F)) << "a shake alone moves nothing";
}

TEST_F(NativeCameraComponentTest, FollowingStopsResumesAndEasesToTheLastGoal) {
    camera->setup(6.0F, {});
    target->getTransformComponent()->setLocalPosition({2.0F, 1.0F, 0.0F});
    camera->activate(engine::hydra::GameObjectHandle(target), {0.5F, 0.0F}, false);
    steps(3);
    camera->deactivate();
    steps(1);  // the pending step returns at once
    const Vector3<float> stopped = position();
    steps(5);
    EXPECT_EQ(position(), stopped) << "deactivated";

    camera->reactivate();
    steps(1);
    EXPECT_NE(position(), stopped) << "a live target resumes following at the next step";

    // Without a target the camera eases to the last goal and stays there.
    camera->removeTarget();
    // The last goal is the target at (2, 1) plus the offset (0.5, 0), so (2.5, 1). At 1/30 second
    // a step, 200 steps are nearly 7 seconds, ample for this stiff spring to settle.
    steps(200);
    EXPECT_NEAR(position().x, 2.5F, 1e-4F);
    EXPECT_NEAR(position().y, 1.0F, 1e-4F);
    EXPECT_TRUE(camera->isActive());

    // A destroyed target: reactivate does nothing.
    camera->activate(engine::hydra::GameObjectHandle(target), {}, false);
    camera->deactivate();
    steps(1);
    // The camera was deactivated first, so it is reactivate that has to find the handle's object
    // gone and leave following off.
    target->destroy();
    steps(1);
    const Vector3<float> still = position();
    camera->reactivate();
    EXPECT_FALSE(camera->isActive());
    steps(3);
    EXPECT_EQ(position(), still);
}

TEST_F(NativeCameraComponentTest, AMissingTransformIdlesTheCameraWithOneMessage) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"target without a transform", "the target has no transform"},
        {"camera transform removed", "the camera object has no transform"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are counted per case, so those of the previous case have to go first.
        prints->clear();
        GameObject* const object = make(std::string("camera ") + c.name);
        auto* const own = attach<NativeCameraComponent>(object, table("{}"));
        ASSERT_NE(own, nullptr);
        own->setup(4.0F, {});
        GameObject* followed = target;
        // The case is picked by its name, so the text here and in the table must change together.
        if (std::string(c.name) == "target without a transform") {
            // An object made directly by the world has no transform, unlike those from make, which
            // the other tests move about.
            followed = world->createGameObject().get();
            ASSERT_EQ(followed->getTransformComponent(), nullptr);
        } else {
            // The transform goes only after setup has placed the camera with it.
            object->removeComponent(object->getTransformComponent());
        }
        // Each activation fails again and switches following off, but the message is expected once
        // over all three rounds: a component warns once, not once per attempt.
        for (int round = 0; round < 3; ++round) {
            own->activate(engine::hydra::GameObjectHandle(followed), {}, false);
            steps(2);
            EXPECT_FALSE(own->isActive());
        }
        EXPECT_EQ(printed(std::string("NativeCameraComponent::process - WARNING - ") + c.message), 1);
    }
}

}  // namespace
}  // namespace kr::test
