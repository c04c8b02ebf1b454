/*
 * Checks the easing functions that blend from a start to an end value, and the helper that turns
 * remaining time into progress. Five curves, selected by the numbers 0 to 4, are sampled and
 * compared with formulas evaluated in Python. The endpoints are checked separately for exact
 * equality, because an animation should begin and finish on precisely the given values.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Easing.h"
#include "tests/engine/math/MathTestUtil.h"
#include "tests/support/Python.h"

namespace {

namespace easing = engine::easing;

// Every curve on a grid of progress values, against the curves' definitions evaluated by Python in
// double precision.
TEST(Easing, CurvesAgreeWithPython) {
    // Samples 0 to 0.95 in steps of 0.05, plus 0.999 to approach the end without reaching it.
    std::vector<float> ts;
    for (int k = 0; k < 20; ++k) {
        ts.push_back(static_cast<float>(k) / 20.0F);
    }
    ts.push_back(0.999F);
    // The position in `curves` is the curve number, so the two orders must stay in step. Output
    // runs through all times of one curve before the next, giving the index curve * ts.size() + k.
    // Curve 1 at 0.5, for instance, has weight 0.75 - 0.25 = 0.5 and yields -2 + 0.5 * 7 = 1.5.
    const std::string script =
        "import math\n"
        "ts = " +
        kr::test::pythonList(ts) +
        "\n"
        "curves = [lambda t: t, lambda t: 3*t*t - 2*t**3, lambda t: t*t, lambda t: 1 - (1 - t)**2,\n"
        "          lambda t: math.sin(t * math.pi / 2)]\n"
        "a, b = -2.0, 5.0\n"
        "print(' '.join(repr(a + w(t) * (b - a)) for w in curves for t in ts))\n";
    const std::vector<double> ref = kr::test::parseNumbers(kr::test::runPython(script));
    ASSERT_EQ(ref.size(), 5 * ts.size());
    for (int curve = 0; curve < 5; ++curve) {
        for (std::size_t k = 0; k < ts.size(); ++k) {
            EXPECT_NEAR(easing::evaluate(curve, ts[k], -2.0F, 5.0F), ref[curve * ts.size() + k], 4e-6)
                << "curve " << curve << ", t " << ts[k];
        }
        EXPECT_EQ(easing::evaluate(curve, 0.0F, -2.0F, 5.0F), -2.0F) << "the start value at 0";
        EXPECT_EQ(easing::evaluate(curve, 1.0F, -2.0F, 5.0F), 5.0F) << "the end value exactly at 1";
    }
    // An unknown curve number yields the end value at once, even at a quarter of the way; a linear
    // blend would give -0.25 there.
    for (const int unknown : {-1, 5, 99}) {
        EXPECT_EQ(easing::evaluate(unknown, 0.25F, -2.0F, 5.0F), 5.0F) << "curve " << unknown;
    }
    const Color<float> mid =
        easing::evaluate(easing::Lerp, 0.5F, Color<float>(0, 0, 0, 0), Color<float>(1, 2, 3, 4));
    EXPECT_EQ(mid, Color<float>(0.5F, 1.0F, 1.5F, 2.0F)) << "component by component, unclamped";
}

TEST(Easing, ProgressRunsFromZeroToExactlyOne) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float remaining;
        float duration;
        float progress;
    };
    // Progress is the elapsed share: 1 of 2 left gives 0.5. With 3 of 2 left the plain formula
    // would give -0.5, but 0 is expected. A zero duration and infinity over infinity, which is
    // NaN, must also come out as 0, whereas a NaN remaining time counts as finished.
    const std::vector<Case> cases = {
        {2.0F, 2.0F, 0.0F},  {1.0F, 2.0F, 0.5F}, {0.0F, 2.0F, 1.0F},
        {-1.0F, 2.0F, 1.0F}, {kNaN, 2.0F, 1.0F},  // no time left
        {3.0F, 2.0F, 0.0F},                       // more left than the whole
        {2.0F, 0.0F, 0.0F},  {kInf, kInf, 0.0F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(easing::progress(c.remaining, c.duration), c.progress)
            << c.remaining << " of " << c.duration;
    }
}

}  // namespace
