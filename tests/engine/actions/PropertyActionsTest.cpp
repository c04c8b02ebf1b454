// The value actions: what each one changes on its target, how changes add up, and where they end.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actions/AlphaAction.h"
#include "engine/actions/AlphaOffsetAction.h"
#include "engine/actions/ColorAction.h"
#include "engine/actions/ColorOffsetAction.h"
#include "engine/actions/DeltaTimeAction.h"
#include "engine/actions/DestroyAction.h"
#include "engine/actions/MoveAction.h"
#include "engine/actions/MoveOffsetAction.h"
#include "engine/actions/RotateAction.h"
#include "engine/actions/RotateOffsetAction.h"
#include "engine/actions/ScaleAction.h"
#include "engine/actions/ScaleOffsetAction.h"
#include "engine/actions/SplitAction.h"
#include "engine/actions/UVAction.h"
#include "engine/actions/WorldSizeAction.h"
#include "engine/actions/ZoomFactorAction.h"
#include "engine/actions/ZoomFactorOffsetAction.h"
#include "engine/math/Matrix4.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/OrthographicCamera.h"

namespace {

using namespace engine::actions;
using engine::ActorBase;
using Values = std::vector<float>;

// With the linear curve half of the time is half of the change, which is what the expected values
// at 0.5 s are worked out from.
constexpr int kLerp = InterpAction::Lerp;

// These overloads flatten each property type into a list of floats, so one comparison serves them
// all.
Values values(const Vector2<float>& v) {
    return {v.x, v.y};
}
Values values(const Vector3<float>& v) {
    return {v.x, v.y, v.z};
}
Values values(const Color<float>& c) {
    return {c.r, c.g, c.b, c.a};
}

// One row of the table test. The row prepares a camera, makes the action that the camera then
// owns, and reads the property back. A camera is used throughout because it has the actor
// properties as well as a zoom factor and a world size.
struct PropertyCase {
    const char* name;
    std::function<void(engine::OrthographicCamera&)> prepare;
    std::function<std::unique_ptr<Action>()> make;
    std::function<Values(const engine::OrthographicCamera&)> read;
    Values half;  // after 0.5 s of 1 s
    Values end;
    // Zero asks expectValues for exact equality.
    float tolerance = 0;  // rotations go through radians and back
};

// Start values are chosen so that the halfway value differs from both ends wherever a component
// changes. The alpha offset row goes past 1 on purpose: 1 + 0.25 at half time and 1 + 0.5 at the
// end, where the colour offset row stops at 1.
std::vector<PropertyCase> propertyCases() {
    using Camera = engine::OrthographicCamera;
    const auto location = [](const Camera& a) { return values(a.getLocation()); };
    const auto scale = [](const Camera& a) { return values(a.getScale()); };
    const auto rotation = [](const Camera& a) { return values(a.getRotation()); };
    const auto color = [](const Camera& a) { return values(a.getColor()); };
    return {
        {"MoveAction",
         [](Camera& a) {
             a.setLocation({2, 2, 0});
         },
         [] {
             // From (2, 2, 0) the halfway point is (6, 1, -2), so each axis runs at its own rate
             // and direction.
             return std::make_unique<MoveAction>(1, kLerp, Vector3<float>{10, 0, -4});
         },
         location,
         {6, 1, -2},
         {10, 0, -4}},
        {"MoveOffsetAction",
         [](Camera& a) {
             a.setLocation({1, 1, 1});
         },
         [] {
             // An offset is relative to the start: 1 + 4 / 2 = 3 halfway and 1 + 4 = 5 at the end,
             // with the zero axes staying at 1.
             return std::make_unique<MoveOffsetAction>(1, kLerp, Vector3<float>{4, 0, 0});
         },
         location,
         {3, 1, 1},
         {5, 1, 1}},
        {"ScaleAction from an actor that never had a scale",
         [](Camera&) {},
         [] {
             // An actor without a scale of its own counts as scale 1, so halfway to 3 is 2;
             // starting from 0 would give 1.5.
             return std::make_unique<ScaleAction>(1, kLerp, Vector3<float>{3, 3, 3});
         },
         scale,
         {2, 2, 2},
         {3, 3, 3}},
        {"ScaleOffsetAction",
         [](Camera& a) {
             a.setScale({2, 2, 2});
         },
         [] {
             // The offset is added and not multiplied: 2 + 1 = 3, 2 - 1 = 1, and the zero
             // component leaves 2.
             return std::make_unique<ScaleOffsetAction>(1, kLerp, Vector3<float>{1, -1, 0});
         },
         scale,
         {2.5F, 1.5F, 2},
         {3, 1, 2}},
        {"RotateAction in degrees",
         [](Camera&) {},
         [] {
             return std::make_unique<RotateAction>(1, kLerp, Vector3<float>{0, 0, 90});
         },
         rotation,
         {0, 0, 45},
         {0, 0, 90},
         1e-4F},
        {"RotateOffsetAction",
         [](Camera& a) {
             a.setRotation({0, 0, 90});
         },
         [] {
             // A negative offset turns back, from 90 through 45 to 0.
             return std::make_unique<RotateOffsetAction>(1, kLerp, Vector3<float>{0, 0, -90});
         },
         rotation,
         {0, 0, 45},
         {0, 0, 0},
         1e-4F},
        {"ColorAction",
         [](Camera&) {},
         [] {
             // The camera's colour is not prepared and starts as opaque white, so green and blue
             // are at 0.5 and alpha at 0.75 halfway.
             return std::make_unique<ColorAction>(1, kLerp, Color<float>{1, 0, 0, 0.5F});
         },
         color,
         {1, 0.5F, 0.5F, 0.75F},
         {1, 0, 0, 0.5F}},
        {"ColorOffsetAction ends clamped",
         [](Camera& a) {
             a.setColor({0.8F, 0.8F, 0.8F, 1});
         },
         [] {
             // The end value is clamped before the tween is spread over time: 0.8 + 0.5 becomes 1,
             // so halfway is 0.9. Clamping only the steps would give 0.8 + 0.25 = 1.05 at half
             // time, cut to 1. Alpha starts at 1 and therefore has nowhere to go.
             return std::make_unique<ColorOffsetAction>(1, kLerp, ColorOffset<float>{0.5F, 0.5F, 0.5F, 0.5F});
         },
         color,
         {0.9F, 0.9F, 0.9F, 1},
         {1, 1, 1, 1},
         1e-6F},
        {"AlphaAction keeps red, green and blue",
         [](Camera& a) {
             a.setColor({0.2F, 0.4F, 0.6F, 1});
         },
         [] { return std::make_unique<AlphaAction>(1, kLerp, 0); },
         color,
         {0.2F, 0.4F, 0.6F, 0.5F},
         {0.2F, 0.4F, 0.6F, 0}},
        {"AlphaOffsetAction is not clamped",
         [](Camera&) {},
         [] { return std::make_unique<AlphaOffsetAction>(1, kLerp, 0.5F); },
         color,
         {1, 1, 1, 1.25F},
         {1, 1, 1, 1.5F}},
        {"ZoomFactorAction",
         [](Camera& a) { a.setZoomFactor(1); },
         [] { return std::make_unique<ZoomFactorAction>(1, kLerp, 3); },
         [](const Camera& a) { return Values{a.getZoomFactor()}; },
         {2},
         {3}},
        {"ZoomFactorOffsetAction",
         [](Camera& a) { a.setZoomFactor(2); },
         [] { return std::make_unique<ZoomFactorOffsetAction>(1, kLerp, -0.5F); },
         [](const Camera& a) { return Values{a.getZoomFactor()}; },
         {1.75F},
         {1.5F}},
        {"WorldSizeAction",
         [](Camera& a) {
             a.setWorldSize({100, 50});
         },
         [] {
             return std::make_unique<WorldSizeAction>(1, kLerp, Vector2<float>{200, 100});
         },
         [](const Camera& a) { return values(a.getWorldSize()); },
         {150, 75},
         {200, 100}},
    };
}

void expectValues(const Values& seen, const Values& expected, float tolerance) {
    // Guards the indexing below. A failed ASSERT leaves only this function, so the calling test
    // goes on with its next check.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (tolerance == 0) {
            EXPECT_EQ(seen[i], expected[i]) << "component " << i;
        } else {
            EXPECT_NEAR(seen[i], expected[i], tolerance) << "component " << i;
        }
    }
}

TEST(PropertyActions, EachTweensItsPropertyFromWhereItStartsToItsEnd) {
    for (const PropertyCase& c : propertyCases()) {
        SCOPED_TRACE(c.name);
        engine::OrthographicCamera camera;
        c.prepare(camera);
        // The camera owns the action; the plain pointer is kept to ask at the end whether it
        // finished.
        Action* const action = camera.addAction(c.make());
        // Each half is reached in two ticks, so changes have to add up correctly over several
        // updates and not just in one.
        camera.tick(0.25F);
        camera.tick(0.25F);
        expectValues(c.read(camera), c.half, c.tolerance);
        camera.tick(0.25F);
        camera.tick(0.25F);
        expectValues(c.read(camera), c.end, c.tolerance);
        EXPECT_TRUE(action->isFinished());
    }
}

TEST(PropertyActions, StartValuesAreTakenWhenTheActionStartsNotWhenItIsMade) {
    ActorBase actor;
    actor.addAction(std::make_unique<MoveOffsetAction>(0.5F, kLerp, Vector3<float>{1, 0, 0}));
    // Moved after the first action was added. That action sets out from 5 and ends at 6, and the
    // second, made while the actor stood at 5, sets out from 6: 5 + 1 + 1 = 7.
    actor.setLocation({5, 0, 0});
    actor.addAction(std::make_unique<MoveOffsetAction>(0.5F, kLerp, Vector3<float>{1, 0, 0}));
    for (int i = 0; i < 4; ++i) {
        actor.tick(0.25F);
    }
    EXPECT_EQ(actor.getLocation(), Vector3<float>(7, 0, 0));
}

TEST(PropertyActions, TweensOfTheSamePropertyAddUp) {
    ActorBase actor;
    // Both tweens run at the same time and each adds only its own change since the last update,
    // giving 10 + 10 = 20. If each wrote an absolute position, the later one would win and x would
    // end at 10. The different curve alters the path, not the total.
    auto* split = actor.addAction(std::make_unique<SplitAction>());
    split->addAction(std::make_unique<MoveOffsetAction>(1, kLerp, Vector3<float>{10, 0, 0}));
    split->addAction(std::make_unique<MoveOffsetAction>(1, InterpAction::Smooth, Vector3<float>{10, 0, 0}));
    for (int i = 0; i < 4; ++i) {
        actor.tick(0.25F);
    }
    EXPECT_FLOAT_EQ(actor.getLocation().x, 20.0F);
}

// Every curve and awkward frame times: the property that nobody else touches lands exactly on the
// end value, while what other code adds meanwhile stays.
TEST(PropertyActions, TweensEndExactlyOnTheirTargetWhileOtherCodeMovesTheActor) {
    for (int curve = 0; curve <= 4; ++curve) {
        // The frame times do not fit the duration neatly: at 0.3 s the fifth tick brings the clock
        // to 1.5 s, past 1.3 s, so the last step has to be cut to what is left.
        for (const float dt : {0.3F, 1.0F / 60.0F, 0.07F}) {
            SCOPED_TRACE(testing::Message() << "curve " << curve << ", dt " << dt);
            engine::OrthographicCamera actor;
            // Neither these start values nor the targets have an exact binary form, so a plain sum
            // of steps could miss the end by a rounding error. The exact comparisons below would
            // show that.
            actor.setLocation({0.37F, 0, 0});
            actor.setZoomFactor(1.1F);
            auto* split = actor.addAction(std::make_unique<SplitAction>());
            auto* move =
                split->addAction(std::make_unique<MoveAction>(1.3F, curve, Vector3<float>{10.1F, 0, 0}));
            split->addAction(
                std::make_unique<ColorAction>(1.3F, curve, Color<float>{0.3F, 0.6F, 0.9F, 0.7F}));
            split->addAction(std::make_unique<ScaleAction>(1.3F, curve, Vector3<float>{0.2F, 3.3F, 1}));
            split->addAction(std::make_unique<ZoomFactorAction>(1.3F, curve, 2.7F));
            int ticks = 0;
            // All four tweens have the same duration, so watching one is enough. The limit keeps a
            // tween that does not end from hanging the test.
            while (!move->isFinished() && ticks < 1000) {
                actor.tick(dt);
                // The third tick falls inside the tween for each frame time, at 0.9 s of 1.3 s for
                // the longest one.
                if (ticks == 2) {
                    actor.setLocation(actor.getLocation() + Vector3<float>(0, 5, 0));  // a script's move
                }
                ++ticks;
            }
            // The move itself goes from y 0 to y 0, so the 5 added from outside must still be
            // there at the end.
            EXPECT_EQ(actor.getLocation(), Vector3<float>(10.1F, 5, 0));
            EXPECT_EQ(actor.getColor(), Color<float>(0.3F, 0.6F, 0.9F, 0.7F));
            EXPECT_EQ(actor.getScale(), Vector3<float>(0.2F, 3.3F, 1));
            EXPECT_EQ(actor.getZoomFactor(), 2.7F);
        }
    }
}

TEST(PropertyActions, ColourStepsAreClampedToTheUnitRange) {
    ActorBase actor;
    actor.setColor({0.5F, 0.5F, 0.5F, 0.5F});
    // Someone else pushes the colour out of range meanwhile; the tween brings it back into it.
    actor.addAction(std::make_unique<ColorAction>(1, kLerp, Color<float>{1, 0, 1, 1}));
    actor.tick(0.5F);
    actor.setColor({2, -1, 0.75F, 0.75F});
    actor.tick(0.25F);
    const Color<float> c = actor.getColor();
    EXPECT_EQ(c.r, 1.0F);
    EXPECT_EQ(c.g, 0.0F);
    // A quarter of the time is worth a quarter of the 0.5 change, so blue goes from 0.75 to 0.875.
    // Red and green take the same size of step from 2 and -1, remain outside the range and are cut
    // to 1 and 0.
    EXPECT_EQ(c.b, 0.875F);
}

TEST(PropertyActions, DeltaTimeActionKeepsItsClockOnFrameTime) {
    ActorBase parent;
    auto* child = ActorBase::spawnWithDefaults(&parent, std::make_unique<ActorBase>());
    auto* action = child->addAction(std::make_unique<DeltaTimeAction>(1, kLerp, 0.5F));
    int frames = 0;
    while (!action->isFinished() && frames < 100) {
        // Ticks the tree from the parent, so that the child's changing time factor has its effect
        // on the time the child gets.
        engine::tickActorTree(&parent, 0.125F);
        ++frames;
    }
    // 1 s at 0.125 s a frame is 8 frames. A clock slowed by the falling factor would need more.
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(child->getDeltaTimeFactor(), 0.5F);
}

TEST(PropertyActions, DeltaTimeActionOnAStoppedActorFinishesAtOnce) {
    ActorBase actor;
    actor.setDeltaTimeFactor(0);
    auto* action = actor.addAction(std::make_unique<DeltaTimeAction>(1, kLerp, 1));
    // A tick of 0 leaves no frame time to count, so a tween that waited for its clock would never
    // end. It goes straight to its end value, which sets the actor moving again.
    actor.tick(0);
    EXPECT_TRUE(action->isFinished());
    EXPECT_EQ(actor.getDeltaTimeFactor(), 1.0F);
}

TEST(PropertyActions, CameraActionsOnOtherActorsOnlyRunTheirClock) {
    // A plain actor has neither a zoom factor nor a world size. The actions still take their full
    // 0.5 s, so whatever is queued behind them keeps its timing.
    ActorBase actor;
    auto* split = actor.addAction(std::make_unique<SplitAction>());
    auto* zoom = split->addAction(std::make_unique<ZoomFactorAction>(0.5F, kLerp, 4));
    auto* size = split->addAction(std::make_unique<WorldSizeAction>(0.5F, kLerp, Vector2<float>{4, 4}));
    actor.tick(0.25F);
    EXPECT_FALSE(zoom->isFinished());
    actor.tick(0.25F);
    EXPECT_TRUE(zoom->isFinished());
    EXPECT_TRUE(size->isFinished());
    // Location and scale keep their defaults, which shows that the camera values were not written
    // to another property.
    EXPECT_EQ(actor.getLocation(), Vector3<float>());
    EXPECT_EQ(actor.getScale(), Vector3<float>(1, 1, 1));
}

TEST(PropertyActions, WithoutTargetAnActionOnlyRunsItsClock) {
    MoveAction move(1, kLerp, {1, 1, 1});
    move.start();
    move.update(1);
    EXPECT_TRUE(move.isFinished());
    // Without a target there is nothing to read a start value from, so it stays at the zero
    // vector.
    EXPECT_EQ(move.getStartValue(), Vector3<float>());
}

// The tests keep their own share of the texture, so they can read the transform that an action
// sent to it through the actor.
class UVActions : public ::testing::Test {
protected:
    void SetUp() override { actor.setTexture(texture); }

    // Runs `action` for `dt` on the actor and gives the texture transform.
    const engine::Matrix4& run(std::unique_ptr<UVAction> action, float dt) {
        actor.addAction(std::move(action));
        actor.tick(dt);
        return texture->getUVTransform();
    }

    ActorBase actor;
    std::shared_ptr<engine::TextureResource> texture = std::make_shared<engine::TextureResource>();
};

TEST_F(UVActions, RotationAloneTurnsAboutTheTextureOrigin) {
    auto action = std::make_unique<UVAction>(1, kLerp);
    action->setRotation(0, 90);
    const engine::Matrix4& m = run(std::move(action), 0.5F);
    // Halfway from 0 to 90 is 45 degrees, converted to radians for std::cos. Sine and cosine are
    // equal at that angle, so one number checks all four cells.
    const float c = std::cos(45.0F * 0.017453292F);
    EXPECT_NEAR(m(0, 0), c, 1e-6);
    EXPECT_NEAR(m(0, 1), -c, 1e-6);
    EXPECT_NEAR(m(1, 0), c, 1e-6);
    EXPECT_NEAR(m(1, 1), c, 1e-6);
    // The fourth column holds the translation; turning about any point other than the origin would
    // leave something in it.
    EXPECT_EQ(m(0, 3), 0.0F);
    EXPECT_TRUE(texture->isUVTransformChanged());
}

TEST_F(UVActions, ACoordinateIsScaledThenRotatedThenMoved) {
    auto action = std::make_unique<UVAction>(1, kLerp);
    // Start and end are equal in each range, so the values are the same at any time and the 0.25 s
    // tick does not matter.
    action->setScale({2, 2}, {2, 2});
    action->setRotation(90, 90);
    action->setLocation({0.5F, 0}, {0.5F, 0});
    const engine::Matrix4& m = run(std::move(action), 0.25F);
    // The point (1, 0) is scaled to (2, 0), turned to (0, 2) and moved to (0.5, 2). Moving it
    // first would give (1.5, 0), which ends at (0, 3).
    const Vector3<float> p = engine::Matrix4::transformPoint(m.data(), {1, 0, 0});
    EXPECT_NEAR(p.x, 0.5F, 1e-6);
    EXPECT_NEAR(p.y, 2.0F, 1e-6);
}

TEST_F(UVActions, WithoutRangesTheTransformIsSetToTheIdentityEveryUpdate) {
    engine::Matrix4 moved;
    // Puts a translation into the texture first, so the test can tell an identity that was written
    // from one that was there already.
    moved(0, 3) = 3;
    texture->setUVTransform(moved);
    EXPECT_EQ(run(std::make_unique<UVAction>(1, kLerp), 0.25F), engine::Matrix4::identity());
}

TEST_F(UVActions, WithoutATextureOnUnitZeroNothingIsSent) {
    actor.setTexture(std::shared_ptr<engine::TextureResource>());
    // The texture is still on the actor, but on unit 1. It must keep its identity transform and
    // its unchanged flag.
    actor.setTexture(1, texture);
    auto action = std::make_unique<UVAction>(1, kLerp);
    action->setRotation(0, 90);
    EXPECT_EQ(run(std::move(action), 0.5F), engine::Matrix4::identity());
    EXPECT_FALSE(texture->isUVTransformChanged());
}

// Counts the destroys that take effect.
class CountingActor : public ActorBase {
public:
    void destroy() override {
        // Has to be asked before the base call, which marks the actor as destroyed; afterwards no
        // call would be counted.
        if (!isDestroyed()) {
            ++destroys;
        }
        ActorBase::destroy();
    }
    int destroys = 0;
};

TEST(DestroyActions, DestroyTheTargetOnceWhenTheirDelayRunsOut) {
    CountingActor actor;
    actor.addAction(std::make_unique<DestroyAction>(0.5F));
    actor.tick(0.25F);
    EXPECT_FALSE(actor.isDestroyed());
    actor.tick(0.25F);
    EXPECT_TRUE(actor.isDestroyed());
    // One more tick after the destroy, to catch an action that fires again.
    actor.tick(0.25F);
    EXPECT_EQ(actor.destroys, 1);

    CountingActor gone;
    // Already destroyed before the action runs, so the count must stay at the 1 from this call.
    gone.destroy();
    gone.addAction(std::make_unique<DestroyAction>(0));
    gone.tick(0.1F);
    EXPECT_EQ(gone.destroys, 1);
}

}  // namespace
