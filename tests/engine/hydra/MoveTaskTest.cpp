// The tweens of the transform: MoveTask, MoveOffsetTask, ScaleTask, ScaleOffsetTask, RotateTask and
// RotateOffsetTask.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/MoveOffsetTask.h"
#include "engine/hydra/MoveTask.h"
#include "engine/hydra/RotateOffsetTask.h"
#include "engine/hydra/RotateTask.h"
#include "engine/hydra/ScaleOffsetTask.h"
#include "engine/hydra/ScaleTask.h"
#include "engine/hydra/SequenceTask.h"
#include "engine/hydra/SplitTask.h"
#include "engine/hydra/TransformComponent.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::TransformComponent;
using Vec = Vector3<float>;

// The tasks take their angles in degrees and the transform keeps radians, so 90 going in is
// compared with this coming out.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

void expectNear(const Vec& got, const Vec& expected, float tolerance) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

using MoveTaskTest = TaskTest;

// Tweens apply the change since their previous value, so two of them under a split move the object
// by the sum of their curves in every step.
TEST_F(MoveTaskTest, TwoTweensUnderASplitAddUp) {
    // Starts away from the origin so that an offset applied as an absolute position would show.
    object->ensureTransform()->setLocalPosition({1, 1, 1});
    auto split = std::make_unique<engine::hydra::SplitTask>();
    split->add(std::make_unique<engine::hydra::MoveOffsetTask>(0.5F, engine::easing::Lerp, Vec(3, 0, 0)));
    split->add(std::make_unique<engine::hydra::MoveOffsetTask>(1.0F, engine::easing::Lerp, Vec(0, 6, 0)));
    run(std::move(split));
    // At 1/30 second a step the first tween ends after 15 steps and the second after 30; the last
    // two steps check that finished tweens add nothing more.
    for (int k = 1; k <= 32; ++k) {
        steps(1);
        // At k = 20 the first share is 1 and the second 2/3, which puts the object at x = 4 and y
        // = 5.
        const double first = std::min(k / 15.0, 1.0);
        const double second = std::min(k / 30.0, 1.0);
        SCOPED_TRACE(k);
        expectNear(object->getTransformComponent()->getLocalPosition(),
                   Vec(static_cast<float>(1 + 3 * first), static_cast<float>(1 + 6 * second), 1.0F), 1e-5F);
    }
}

// Each kind ends on its end value; shear goes with a scale tween; other code may move the object in
// between.
TEST_F(MoveTaskTest, EveryKindEndsOnItsEndValue) {
    // One kind of tween: how to make it, which part of the transform to read, and where that part
    // must end. The task is built by a function because a run takes ownership of it. The flag
    // scales marks the kinds that rewrite the scale.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<engine::hydra::Task>()> make;
        std::function<Vec(const TransformComponent&)> read;
        Vec expected;
        bool scales = false;
    };
    const auto position = [](const TransformComponent& t) { return t.getLocalPosition(); };
    const auto scale = [](const TransformComponent& t) { return t.getScale(); };
    const auto euler = [](const TransformComponent& t) { return t.getEulerOrientation(); };
    const int smooth = engine::easing::Smooth;
    const std::vector<Case> cases = {
        {"move",
         [=] { return std::make_unique<engine::hydra::MoveTask>(0.2F, smooth, Vec(1, 2, 3)); },
         position,
         {1, 2, 3}},
        {"move offset",
         [=] { return std::make_unique<engine::hydra::MoveOffsetTask>(0.2F, smooth, Vec(1, 2, 3)); },
         position,
         {2, 3, 4}},
        {"scale",
         [=] { return std::make_unique<engine::hydra::ScaleTask>(0.2F, smooth, Vec(2, 3, 4)); },
         scale,
         {2, 3, 4},
         true},
        {"scale offset",
         [=] { return std::make_unique<engine::hydra::ScaleOffsetTask>(0.2F, smooth, Vec(1, 1, 1)); },
         scale,
         {2, 3, 4},
         true},
        {"rotate",
         [=] { return std::make_unique<engine::hydra::RotateTask>(0.2F, smooth, Vec(0, 0, 90)); },
         euler,
         {0, 0, kHalfPi}},
        {"rotate offset",
         [=] { return std::make_unique<engine::hydra::RotateOffsetTask>(0.2F, smooth, Vec(0, 0, 90)); },
         euler,
         {0.5F, 0, 0.5F + kHalfPi}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous kind's tasks, since all cases share one object.
        tasks->clear();
        TransformComponent* const transform = object->ensureTransform();
        engine::hydra::Transform start;
        start.position = {1, 1, 1};
        // The diagonal sets the scale to 1, 2 and 3, so the scale offset of 1 on each axis ends at
        // 2, 3 and 4.
        start.linear(0, 0) = 1.0F;
        start.linear(1, 1) = 2.0F;
        start.linear(2, 2) = 3.0F;
        start.linear(0, 1) = 0.25F;  // shear
        transform->setLocalTransform(start);
        // Set after the whole transform, which would otherwise replace these angles. They are in
        // radians: the rotate offset ends at 0.5 plus a quarter turn on z.
        transform->setEulerOrientation({0.5F, 0, 0.5F});
        run(c.make());
        // 0.2 seconds are 6 steps; the seventh shows that the end value holds.
        steps(7);
        expectNear(c.read(*transform), c.expected, 2e-6F);
        EXPECT_EQ(transform->getLocalTransform().linear(0, 1), c.scales ? 0.0F : 0.25F)
            << "only a scale tween drops the shear";
    }
    // The last case leaves an x angle of 0.5. A turn about z does not move the forward axis, so
    // its z part is -cos(0.5).
    EXPECT_NEAR(object->getTransformComponent()->getForwardVector().z, -std::cos(0.5F), 1e-6F)
        << "the rotation follows the angles";
}

TEST_F(MoveTaskTest, OtherMovesInBetweenAreKept) {
    TransformComponent* const transform = object->ensureTransform();
    run(std::make_unique<engine::hydra::MoveOffsetTask>(1.0F, engine::easing::Fall, Vec(0, 3, 0)));
    steps(10);
    // Moves the object while the tween is a third of the way through. A tween that wrote absolute
    // positions would put x back to 0 in the next step.
    transform->moveAlongVector({1, 0, 0}, 100.0F);
    // Together with the first 10 steps this passes the 30 that the tween needs.
    steps(25);
    expectNear(transform->getLocalPosition(), {100, 3, 0}, 2e-6F);
}

TEST_F(MoveTaskTest, ZeroDurationTweensFinishInTheirFirstStep) {
    engine::hydra::GameObject* const bare = make();
    auto* const bareTasks = bare->addComponent<engine::hydra::TaskComponent>();
    bareTasks->add(std::make_unique<engine::hydra::MoveTask>(0.0F, engine::easing::Ramp, Vec(5, 0, 0)));
    bareTasks->add(std::make_unique<engine::hydra::ScaleTask>(0.0F, engine::easing::Ramp, Vec(2, 2, 2)));
    // A negative duration counts as none, so this task also finishes in its first update.
    bareTasks->add(std::make_unique<engine::hydra::RotateTask>(-1.0F, engine::easing::Ramp, Vec(90, 0, 0)));
    // Adding tasks does not touch the object yet; the transform appears when the first tween runs.
    EXPECT_EQ(bare->getTransformComponent(), nullptr);
    steps(1);
    TransformComponent* const transform = bare->getTransformComponent();
    ASSERT_NE(transform, nullptr) << "a tween gives its object a transform";
    // Compared exactly, without a tolerance: a tween of no duration must land on its end value and
    // not merely near it.
    EXPECT_EQ(transform->getLocalPosition(), Vec(5, 0, 0));
    EXPECT_EQ(transform->getScale(), Vec(2, 2, 2));
    // The factor turns degrees into radians, so 90 becomes about 1.5708.
    EXPECT_EQ(transform->getEulerOrientation(), Vec(90 * 0.017453292F, 0, 0));
    EXPECT_TRUE(bareTasks->getRootSequences().back()->isFinished()) << "the whole sequence in one step";
}

}  // namespace
}  // namespace kr::test
