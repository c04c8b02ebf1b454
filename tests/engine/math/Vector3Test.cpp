/*
 * Checks the 3D float vector: normalising, both as a copy and in place, against the formula
 * spelled out in the test, then dot and cross products, indexing and arithmetic.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Vector3.h"

namespace {

TEST(Vector3, NormalizeFollowsItsFormula) {
    // The last one's squared length underflows to 0, so it normalises to zero.
    const std::vector<Vector3<float>> cases = {
        {1, 2, 3}, {-0.1F, 1e-20F, 7}, {3e18F, -4e18F, 0}, {1e-30F, 0, 0}};
    for (const Vector3<float>& v : cases) {
        // The grouping of the sum matters, since float addition in another order may round
        // differently and the comparison is exact. For (3e18, -4e18, 0) the sum is 2.5e37, still
        // below the float maximum.
        const float len = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
        const float inv = 1.0F / len;
        const Vector3<float> expected =
            len == 0.0F ? Vector3<float>() : Vector3<float>(v.x * inv, v.y * inv, v.z * inv);
        EXPECT_EQ(v.normalized(), expected);
        Vector3<float> inPlace = v;
        inPlace.normalize();
        EXPECT_EQ(inPlace, expected);
    }
    Vector3<float> zero;
    zero.normalize();
    EXPECT_EQ(zero, Vector3<float>(0, 0, 0));
    EXPECT_EQ(Vector3<float>().normalized(), Vector3<float>(0, 0, 0));
}

TEST(Vector3, DotCrossAndIndexing) {
    const Vector3<float> a{1, 2, 3};
    const Vector3<float> b{-4, 5, 6};
    EXPECT_EQ(Vector3<float>::dot(a, b), 24.0F);
    // By components: 2*6 - 3*5 = -3, 3*(-4) - 1*6 = -18 and 1*5 - 2*(-4) = 13.
    EXPECT_EQ(Vector3<float>::cross(a, b), Vector3<float>(-3, -18, 13));
    EXPECT_EQ(Vector3<float>::cross({1, 0, 0}, {0, 1, 0}), Vector3<float>(0, 0, 1));
    Vector3<float> c = a;
    c[2] = 9;
    EXPECT_EQ(c[0] + c[1] + c[2], 12.0F);
    EXPECT_EQ(a * 2.0F - b, Vector3<float>(6, -1, 0));
}

}  // namespace
