/*
 * Checks the 2D vector template for float and int. Both instances share the same operations, but
 * the int one truncates lengths, reciprocals and angles, and the tests hold it to those results.
 */
#include <numbers>

#include <gtest/gtest.h>

#include "engine/math/Vector2.h"

namespace {

TEST(Vector2, DefaultIsZeroAndArithmeticIsPerField) {
    EXPECT_EQ(Vector2<float>(), Vector2<float>(0, 0));
    EXPECT_EQ(Vector2<int>(), Vector2<int>(0, 0));
    EXPECT_EQ(Vector2<float>(1, 2) + Vector2<float>(3, 5), Vector2<float>(4, 7));
    EXPECT_EQ(Vector2<float>(1, 2) * Vector2<float>(3, 5), Vector2<float>(3, 10));
    EXPECT_EQ(Vector2<int>(7, -7) / 2, Vector2<int>(3, -3));  // integer division truncates
    EXPECT_EQ(-Vector2<int>(1, -2), Vector2<int>(-1, 2));
    EXPECT_EQ(Vector2<int>::dot({2, 3}, {4, -5}), -7);
}

TEST(Vector2, FloatLengthAndNormalize) {
    EXPECT_EQ(Vector2<float>(3, 4).length(), 5.0F);
    EXPECT_EQ(Vector2<float>(3, 4).lengthSqrd(), 25.0F);
    EXPECT_EQ(Vector2<float>(0, 0).normalized(), Vector2<float>(0, 0));
    const Vector2<float> n = Vector2<float>(3, 4).normalized();
    // Written as a product with the reciprocal because 3 * (1/5) and 3 / 5 may differ in the last
    // bit.
    EXPECT_EQ(n, Vector2<float>(3 * (1.0F / 5.0F), 4 * (1.0F / 5.0F)));
    Vector2<float> v(0, -2);
    v.normalize();
    EXPECT_EQ(v, Vector2<float>(0, -1));
}

// The integer instance runs the float formulas in integer arithmetic.
TEST(Vector2, IntegerInstanceKeepsIntegerSemantics) {
    EXPECT_EQ(Vector2<int>(3, 4).length(), 5);
    EXPECT_EQ(Vector2<int>(1, 1).length(), 1);  // integer part of 1.414
    EXPECT_EQ(Vector2<int>(1, 0).normalized(), Vector2<int>(1, 0));
    EXPECT_EQ(Vector2<int>(1, 1).normalized(), Vector2<int>(1, 1));  // length 1 after truncation
    // The length is 5 and 1 / 5 is 0 in integers, so both fields become 0.
    EXPECT_EQ(Vector2<int>(3, 4).normalized(), Vector2<int>(0, 0));
    EXPECT_EQ(Vector2<int>(0, 0).normalized(), Vector2<int>(0, 0));
    // The angle 1.9 is cut to 1; then 10 cos 1 = 5.40 and 10 sin 1 = 8.41 lose their fractions.
    EXPECT_EQ(Vector2<int>(10, 0).rotated(1.9F), Vector2<int>(5, 8));  // turns by 1 whole radian
}

TEST(Vector2, FloatRotation) {
    const Vector2<float> r = Vector2<float>(1, 0).rotated(std::numbers::pi_v<float> / 2);
    // The float nearest pi/2 is not exact, so its cosine is about 4e-8 in size.
    EXPECT_NEAR(r.x, 0.0F, 1e-7F);
    EXPECT_NEAR(r.y, 1.0F, 1e-7F);
}

}  // namespace
