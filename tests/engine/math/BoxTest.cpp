/*
 * Checks Box, which is built from size and centre, for its derived edges, its collision rule and
 * its point test. Collision needs an overlap of positive width and height, whereas a point lying
 * on an edge or corner counts as a hit.
 */
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Box.h"

namespace {

using engine::Box;

TEST(Box, EdgesFromSizeAndCenter) {
    const Box box({4, 2}, {1, 1});
    EXPECT_EQ(box.left(), -1.0F);
    EXPECT_EQ(box.right(), 3.0F);
    EXPECT_EQ(box.top(), 2.0F);
    EXPECT_EQ(box.bottom(), 0.0F);
    EXPECT_EQ(box.bl(), Vector2<float>(-1, 0));
    EXPECT_EQ(box.tr(), Vector2<float>(3, 2));

    // A negative width swaps the sides: left is 0 - (-2) = 2 and right is -2, yet width() reports
    // 4. Such a box collides with nothing here, even when a huge box surrounds it.
    const Box negative({-4, 2}, {0, 0});
    EXPECT_EQ(negative.width(), 4.0F);
    EXPECT_EQ(negative.height(), 2.0F);
    EXPECT_GT(negative.left(), negative.right());
    EXPECT_FALSE(negative.collides(Box({100, 100}, {0, 0})));
    EXPECT_FALSE(Box({100, 100}, {0, 0}).collides(negative));
}

TEST(Box, CollidesOnlyWithPositiveOverlap) {
    const Box a({2, 2}, {0, 0});
    struct Case {
        Box other;
        bool collides;
    };
    // At centre x 1.99 the other box starts at 0.99, just short of the right edge at 1. The last
    // box lies within `a` but its left and right coincide, so the overlap has no area.
    const std::vector<Case> cases = {
        {Box({2, 2}, {2, 0}), false},       // shares the right edge
        {Box({2, 2}, {0, -2}), false},      // shares the bottom edge
        {Box({2, 2}, {2, 2}), false},       // shares a corner
        {Box({2, 2}, {1.99F, 0}), true},    // overlaps a little
        {Box({0.5F, 0.5F}, {0, 0}), true},  // inside
        {Box({10, 10}, {0, 0}), true},      // around
        {Box({2, 2}, {1, 5}), false},       // overlaps in x only
        {Box({0, 2}, {0, 0}), false},       // no width
    };
    // Each pair is asked in both directions because the answer must not depend on which box is the
    // receiver.
    for (std::size_t n = 0; n < cases.size(); ++n) {
        EXPECT_EQ(a.collides(cases[n].other), cases[n].collides) << n;
        EXPECT_EQ(cases[n].other.collides(a), cases[n].collides) << n;
    }
}

TEST(Box, HitTestCountsEdgesAndCorners) {
    // Covers x 0..2 and y -1..3, so the first four points lie on the border and the fifth is the
    // centre.
    const Box box({2, 4}, {1, 1});
    for (const Vector2<float> p : {Vector2<float>(0, -1), Vector2<float>(2, 3), Vector2<float>(0, 1),
                                   Vector2<float>(1, 3), Vector2<float>(1, 1)}) {
        EXPECT_TRUE(box.hitTest(p)) << p.x << "," << p.y;
    }
    for (const Vector2<float> p :
         {Vector2<float>(-0.001F, 1), Vector2<float>(1, 3.001F), Vector2<float>(5, 5)}) {
        EXPECT_FALSE(box.hitTest(p)) << p.x << "," << p.y;
    }
}

}  // namespace
