// The tweens of the render component's colour: ColorTask and ColorOffsetTask.

#include <memory>

#include <gtest/gtest.h>

#include "engine/hydra/ColorOffsetTask.h"
#include "engine/hydra/ColorTask.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "tests/engine/hydra/RenderFixture.h"

namespace kr::test {
namespace {

// The render components are the world's render system's, drawn by the test sub-system.
using Swatch = Tile;

using Colour = Color<float>;

// Compares each channel within 2e-6, which is more than a dozen float rounding steps near 1.
// Tweened colours add up several small changes and so rarely match the exact fraction.
void expectNear(const Colour& got, const Colour& expected) {
    EXPECT_NEAR(got.r, expected.r, 2e-6F);
    EXPECT_NEAR(got.g, expected.g, 2e-6F);
    EXPECT_NEAR(got.b, expected.b, 2e-6F);
    EXPECT_NEAR(got.a, expected.a, 2e-6F);
}

class ColorTaskTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        // This runs before every test body, so the sub-system is in place by the time a test adds
        // its first Swatch.
        world.getComponentSystem<engine::hydra::RenderComponentSystem>()->addSubSystem(
            std::make_unique<TileSubSystem>());
    }
};

TEST_F(ColorTaskTest, TheRenderComponentIsCachedByItsObject) {
    auto* const swatch = object->addComponent<Swatch>();
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(object->getRenderComponent(), swatch);
    EXPECT_EQ(swatch->getColor(), Colour(1, 1, 1, 1));
    // A second add makes nothing new and returns the existing component, so the pointer cached by
    // the object stays right.
    EXPECT_EQ(object->addComponent<Swatch>(), swatch) << "one per object";
    object->removeComponent(swatch);
    EXPECT_EQ(object->getRenderComponent(), nullptr);
}

TEST_F(ColorTaskTest, AColourTweenMovesTheColourAlongItsCurve) {
    auto* const swatch = object->addComponent<Swatch>();
    run(std::make_unique<engine::hydra::ColorTask>(0.1F, engine::easing::Lerp, Colour(0, 0.5F, 1, 0)));
    steps(1);
    // One step is a third of the 0.1 duration. From white, red goes 1 - 1/3 = 2/3, green covers a
    // third of the way to 0.5 and reaches 1 - 0.5/3 = 5/6, blue is already at its end, and alpha
    // matches red.
    expectNear(swatch->getColor(), Colour(2.0F / 3, 5.0F / 6, 1, 2.0F / 3));
    // Changes of others stay, and every channel stays within [0, 1].
    swatch->setColor({0.1F, 0.5F, 1, 1});
    steps(3);
    // The task adds the change since its last step and does not write an absolute colour. The
    // remaining two thirds take green from 0.5 to 0.5 - 1/3 = 0.1667 and alpha from 1 to 1/3. Red
    // would go from 0.1 to about -0.57 and is held at 0. The third of these steps adds nothing,
    // because the tween is over.
    expectNear(swatch->getColor(), Colour(0, 0.16666667F, 1, 0.33333334F));
    // What is drawn follows at the next capture.
    swatch->setRenderable(true);
    steps(1);
    expectNear(engine::hydra::RenderComponentRecord::of(swatch)->draw_color, swatch->getColor());
}

TEST_F(ColorTaskTest, AnOffsetEndsClampedToTheUnitRange) {
    auto* const swatch = object->addComponent<Swatch>();
    swatch->setColor({0.8F, 0.8F, 0.8F, 1});
    auto* const task = run(std::make_unique<engine::hydra::ColorOffsetTask>(
        0.1F, engine::easing::Smooth, ColorOffset<float>(0.5F, -0.5F, 0, -2)));
    steps(3);  // the next tick would delete the finished task
    // The end is the colour at the start plus the offset, clamped per channel: 0.8 + 0.5 = 1.3
    // becomes 1, 0.8 - 0.5 = 0.3 stays, and alpha 1 - 2 = -1 becomes 0.
    EXPECT_EQ(task->getEnd(), Colour(1, 0.3F, 0.8F, 0));
    expectNear(swatch->getColor(), Colour(1, 0.3F, 0.8F, 0));
}

TEST_F(ColorTaskTest, WithoutARenderComponentATweenOnlyRunsOutItsTime) {
    auto* const task =
        run(std::make_unique<engine::hydra::ColorTask>(0.1F, engine::easing::Lerp, Colour(0, 0, 0, 1)));
    // Two of the three steps that fill 0.1 have passed, so the task must still be running. Time
    // counts even though there is no colour to change.
    steps(2);
    EXPECT_FALSE(task->isFinished());
    steps(1);
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(task->getStart(), Colour()) << "the constructed start stays";
}

}  // namespace
}  // namespace kr::test
