/*
 * Builds timed interpolations, moves them to a chosen progress and compares the blended values
 * with the curve formulas in double precision. The helper at() starts an action one second long
 * and updates it once, so the time passed in is also the progress. The curve tests use it for
 * weights, exact ends, unknown curves and colours, while the progress tests drive actions step by
 * step, including durations that are zero, infinite or not a number.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actions/InterpAction.h"

namespace {

using engine::actions::InterpAction;
using engine::actions::TimedAction;

// The weights as written, in double precision.
double referenceWeight(int curve, double t) {
    // Unknown curves weigh 1, which matches the action: it gives the end value for them.
    switch (curve) {
        case 0:
            return t;
        case 1:
            return 3 * t * t - 2 * t * t * t;
        case 2:
            return t * t;
        case 3:
            return 1 - (1 - t) * (1 - t);
        case 4:
            return std::sin(t * M_PI / 2);
        default:
            return 1;
    }
}

// An action of duration 1 whose progress is `t` (as near as 1 - (1 - t) comes in floats).
std::unique_ptr<InterpAction> at(int curve, float t) {
    auto action = std::make_unique<InterpAction>(1.0F, curve);
    action->start();
    action->update(t);
    return action;
}

TEST(InterpActionCurves, WeightsAtSamplePointsMatchTheirFormulas) {
    for (int curve = 0; curve <= 4; ++curve) {
        for (const float t : {0.0F, 0.1F, 0.25F, 0.4F, 0.5F, 0.75F, 0.9F, 0.999F}) {
            SCOPED_TRACE(testing::Message() << "curve " << curve << " at " << t);
            const auto action = at(curve, t);
            // The formula is fed the progress the action really reached, not t, so rounding in the
            // progress is not mistaken for an error in the curve.
            const double p = action->getProgress();
            const double w = referenceWeight(curve, p);
            EXPECT_NEAR(action->interpolate(0.0F, 1.0F), w, 2e-7);
            // The range is eight units wide, so float rounding weighs more and the tolerance is
            // ten times larger.
            EXPECT_NEAR(action->interpolate(-3.0F, 5.0F), -3 + 8 * w, 2e-6);
            const Vector3<float> v = action->interpolate(Vector3<float>(1, 2, 3), Vector3<float>(-1, 2, 7));
            EXPECT_NEAR(v.x, 1 - 2 * w, 1e-6);
            // Start and end are equal here, so the weight is multiplied by zero and the result
            // must be exact.
            EXPECT_EQ(v.y, 2.0F);
            EXPECT_NEAR(v.z, 3 + 4 * w, 1e-6);
        }
    }
}

TEST(InterpActionCurves, HalfwayValuesAndExactEnds) {
    // Indexed by curve. At t = 0.5 curve 1 gives 0.75 - 0.25 = 0.5, curve 2 gives 0.25 and curve 3
    // gives 1 - 0.25 = 0.75, all exact in binary. The sine is irrational, so it is checked apart
    // with a tolerance.
    const float expected[] = {0.5F, 0.5F, 0.25F, 0.75F};
    for (int curve = 0; curve < 4; ++curve) {
        EXPECT_EQ(at(curve, 0.5F)->interpolate(0.0F, 1.0F), expected[curve]) << curve;
    }
    EXPECT_NEAR(at(InterpAction::Sine, 0.5F)->interpolate(0.0F, 1.0F), 0.70710678, 1e-6);
    // At progress 1 every curve gives the end value itself, not start + (end - start) w.
    for (int curve = 0; curve <= 4; ++curve) {
        const auto done = at(curve, 1.0F);
        // Working out 0.1 + (0.7 - 0.1) in floats may miss 0.7 by a last bit, so the comparison is
        // exact on purpose.
        EXPECT_EQ(done->interpolate(0.1F, 0.7F), 0.7F);
        EXPECT_EQ(
            done->interpolate(Color<float>(0.3F, 0.1F, 0.9F, 0.2F), Color<float>(0.7F, 0.6F, 0.3F, 1.0F)),
            Color<float>(0.7F, 0.6F, 0.3F, 1.0F));
    }
}

TEST(InterpActionCurves, ACurveOutOfRangeGivesTheEndValueAtEveryProgress) {
    for (const int curve : {-1, 5, 100}) {
        for (const float t : {0.0F, 0.3F, 1.0F}) {
            const auto action = at(curve, t);
            EXPECT_EQ(action->interpolate(2.0F, 9.0F), 9.0F);
            EXPECT_EQ(action->interpolate(Vector2<float>(1, 1), Vector2<float>(4, -4)),
                      Vector2<float>(4, -4));
        }
    }
    // Even before the first update.
    const InterpAction fresh(1.0F, 7);
    // Neither start nor update has been called, so an unknown curve must not depend on the
    // progress.
    EXPECT_EQ(fresh.interpolate(2.0F, 9.0F), 9.0F);
}

TEST(InterpActionCurves, ColoursAreInterpolatedComponentByComponentWithoutClamping) {
    const auto action = at(InterpAction::Lerp, 0.5F);
    const Color<float> c = action->interpolate(Color<float>(0, 0, 0, 1), Color<float>(3, -1, 1, 0));
    // The red of 1.5 and the green of -0.5 lie outside 0 to 1 and must come through unchanged.
    EXPECT_EQ(c, Color<float>(1.5F, -0.5F, 0.5F, 0.5F));
}

TEST(InterpActionProgress, RunsOverTheDurationAndEndsAtOne) {
    InterpAction action(2.0F, InterpAction::Lerp);
    action.start();
    std::vector<float> seen;
    while (!action.isFinished()) {
        action.update(0.5F);
        seen.push_back(action.getProgress());
    }
    // Steps of 0.5 over 2 seconds are exact in floats, so the progress values can be compared for
    // equality.
    EXPECT_EQ(seen, (std::vector<float>{0.25F, 0.5F, 0.75F, 1.0F}));
    // Started again, it starts over.
    action.start();
    EXPECT_EQ(action.getProgress(), 0.0F);
    EXPECT_EQ(action.getRemaining(), 2.0F);
    EXPECT_TRUE(action.isActive());
}

TEST(InterpActionProgress, DegenerateDurations) {
    InterpAction zero(0.0F, InterpAction::Smooth);
    zero.start();
    // A zero duration is over as soon as it starts, and its progress must be 1 rather than the
    // result of 0 / 0.
    EXPECT_TRUE(zero.isFinished());
    zero.update(0.016F);
    EXPECT_EQ(zero.getProgress(), 1.0F);

    InterpAction endless(std::numeric_limits<float>::infinity(), InterpAction::Lerp);
    endless.start();
    endless.update(1.0F);
    EXPECT_FALSE(endless.isFinished());
    // Infinity less one second is still infinity, and dividing that by the duration would give
    // NaN; the progress has to stay 0.
    EXPECT_EQ(endless.getProgress(), 0.0F);

    TimedAction notANumber(std::numeric_limits<float>::quiet_NaN());
    notANumber.start();
    // NaN fails every ordered comparison, so a bare test for remaining <= 0 would never end such
    // an action.
    EXPECT_TRUE(notANumber.isFinished());
}

}  // namespace
