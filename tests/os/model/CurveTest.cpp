#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/model/Curve.h"

namespace {

using os::model::Curve;

Curve curve(Curve::Interpolation interpolation, int dimension, std::vector<float> knots,
            std::vector<float> controls) {
    Curve made;
    made.interpolation = interpolation;
    made.dimension = dimension;
    made.knots = std::move(knots);
    made.controls = std::move(controls);
    return made;
}

// Values at times, against numbers worked out by hand from the curves' definitions.
TEST(CurveTest, EvaluatesStepLinearAndCubicKeys) {
    const Curve step = curve(Curve::Interpolation::Step, 1, {0, 1, 3}, {5, 7, 11});
    const Curve linear = curve(Curve::Interpolation::Linear, 2, {1, 3}, {0, 10, 4, 30});
    // Hermite keys (in-tangent, value, out-tangent): value 0 slope 0, then value 1 slope 0, over one
    // second, is the smooth step 3u^2 - 2u^3; slopes of 1 at both ends make it a straight line.
    const Curve smooth = curve(Curve::Interpolation::Cubic, 1, {0, 1}, {0, 0, 0, 0, 1, 0});
    const Curve straight = curve(Curve::Interpolation::Cubic, 1, {0, 2}, {1, 0, 1, 1, 2, 1});
    struct Case {
        std::string name;
        const Curve& curve;
        float t;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"step before", step, -1, {5}},
        {"step holds", step, 0.99f, {5}},
        {"step at a knot", step, 1, {7}},
        {"step after", step, 50, {11}},
        {"linear before", linear, 0, {0, 10}},
        {"linear halfway", linear, 2, {2, 20}},
        {"linear quarter", linear, 1.5f, {1, 15}},
        {"linear after", linear, 4, {4, 30}},
        {"smooth quarter", smooth, 0.25f, {0.15625f}},
        {"smooth half", smooth, 0.5f, {0.5f}},
        {"straight", straight, 0.5f, {0.5f}},
        {"straight late", straight, 1.5f, {1.5f}},
    };
    for (const Case& test : cases) {
        std::vector<float> out(test.expected.size() + 1, -1.0f);
        test.curve.evaluate(test.t, out);
        for (std::size_t i = 0; i < test.expected.size(); ++i) {
            EXPECT_NEAR(out[i], test.expected[i], 1e-6) << test.name << " [" << i << "]";
        }
        EXPECT_EQ(out.back(), 0) << test.name << ": entries past the dimension are zero";
    }
    std::array<float, 1> narrow{};
    linear.evaluate(2, narrow);
    EXPECT_FLOAT_EQ(narrow[0], 2);
    std::array<float, 2> none{7, 7};
    Curve().evaluate(1, none);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);
}

TEST(CurveTest, OrientationsTurnAlongTheShorterArc) {
    const float h = std::sin(static_cast<float>(M_PI) / 4);  // 90 degrees about z: (0, 0, h, h)
    const Curve turn = curve(Curve::Interpolation::Linear, 4, {0, 1}, {0, 0, 0, 1, 0, 0, h, h});
    std::array<float, 4> q{};
    turn.evaluateOrientation(0.5f, q);
    EXPECT_NEAR(q[2], std::sin(static_cast<float>(M_PI) / 8), 1e-6);
    EXPECT_NEAR(q[3], std::cos(static_cast<float>(M_PI) / 8), 1e-6);
    turn.evaluateOrientation(1.0f / 3, q);
    EXPECT_NEAR(q[2], std::sin(static_cast<float>(M_PI) / 12), 1e-6);
    // The same end key with its sign turned is the same orientation: still the 45 degree midpoint,
    // not a turn the long way round.
    const Curve flipped = curve(Curve::Interpolation::Linear, 4, {0, 1}, {0, 0, 0, 1, 0, 0, -h, -h});
    flipped.evaluateOrientation(0.5f, q);
    EXPECT_NEAR(std::fabs(q[2]), std::sin(static_cast<float>(M_PI) / 8), 1e-6);
    EXPECT_NEAR(std::fabs(q[3]), std::cos(static_cast<float>(M_PI) / 8), 1e-6);
    EXPECT_GT(q[2] * q[3], 0);
    // A curve without knots is the identity.
    Curve().evaluateOrientation(0, q);
    EXPECT_EQ(q, (std::array<float, 4>{0, 0, 0, 1}));
}

TEST(CurveTest, LoopsBackToTheFirstKeyOverThePeriod) {
    // Keys at 0.5 and 1 in a pass of 1.5 seconds: the last key leads to the first key of the next pass
    // over one second, from 1 to 2 (and, before the first key, from -0.5 to 0.5).
    const Curve rise = curve(Curve::Interpolation::Linear, 1, {0.5f, 1}, {0, 1});
    const std::vector<std::pair<float, float>> looping = {{0, 0.5f}, {0.25f, 0.25f}, {0.75f, 0.5f},
                                                          {1, 1},    {1.25f, 0.75f}, {1.5f, 0.5f}};
    for (const auto& [t, expected] : looping) {
        std::array<float, 1> out{};
        rise.evaluateAt(t, out, false, 1.5f);
        EXPECT_NEAR(out[0], expected, 1e-6) << "looping at " << t;
        rise.evaluateAt(t, out, false, 0);
        EXPECT_NEAR(out[0], t <= 0.5f ? 0.0f : (t >= 1 ? 1.0f : (t - 0.5f) * 2), 1e-6) << "held at " << t;
    }
}

}  // namespace
