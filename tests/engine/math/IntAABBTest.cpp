/*
 * Checks the integer box IntAABB, where halving loses the remainder and corners are not sorted.
 */
#include <gtest/gtest.h>

#include "engine/math/IntAABB.h"

namespace {

using engine::IntAABB;

TEST(IntAABB, HalvesTruncateTowardZero) {
    // Half of 3 is 1, so the corners end up 2 apart, not 3.
    const IntAABB odd({3, 3}, {0, 0});
    EXPECT_EQ(odd.bl, Vector2<int>(-1, -1));
    EXPECT_EQ(odd.tr, Vector2<int>(1, 1));
    const IntAABB negative({-3, 4}, {10, 10});
    EXPECT_EQ(negative.bl, Vector2<int>(11, 8));  // half of -3 is -1
    EXPECT_EQ(negative.tr, Vector2<int>(9, 12));
}

TEST(IntAABB, FromCornersKeepsThemAsPassed) {
    const IntAABB box = IntAABB::fromCorners({3, 1}, {1, 5});
    EXPECT_EQ(box.bl, Vector2<int>(3, 1));
    EXPECT_EQ(box.tr, Vector2<int>(1, 5));
    EXPECT_EQ(box.size, Vector2<int>(2, 4));
    EXPECT_EQ(box.center, Vector2<int>(2, 3));
    // The midpoint -3 / 2 truncates to -1; flooring would give -2.
    EXPECT_EQ(IntAABB::fromCorners({-3, 0}, {0, 0}).center, Vector2<int>(-1, 0));
}

}  // namespace
