/*
 * Checks the 2D box AABB through exact float comparisons on small hand-computed boxes. Boxes come
 * either from size and centre or from two corners, and both routes must leave bl, tr, size and
 * center in agreement. The collision and point tests then differ at the boundary: boxes that
 * merely touch do not collide, while a point on an edge is a hit.
 */
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/AABB.h"

namespace {

using engine::AABB;
using engine::Box;

// Half of size (4, 2) is (2, 1), so centre (1, 1) gives bl (-1, 0) and tr (3, 2).
TEST(AABB, CornersFollowSizeAndCenter) {
    const AABB box({4, 2}, {1, 1});
    EXPECT_EQ(box.bl, Vector2<float>(-1, 0));
    EXPECT_EQ(box.tr, Vector2<float>(3, 2));
    EXPECT_EQ(box.left(), -1.0F);
    EXPECT_EQ(box.top(), 2.0F);
    EXPECT_EQ(AABB(), AABB({0, 0}, {0, 0}));
}

TEST(AABB, FromCornersOrdersThem) {
    // Both diagonals of one rectangle, each in both orders.
    for (const auto& [a, b] : std::vector<std::pair<Vector2<float>, Vector2<float>>>{
             {{3, 1}, {1, 5}}, {{1, 5}, {3, 1}}, {{1, 1}, {3, 5}}, {{3, 5}, {1, 1}}}) {
        const AABB box = AABB::fromCorners(a, b);
        EXPECT_EQ(box.bl, Vector2<float>(1, 1));
        EXPECT_EQ(box.tr, Vector2<float>(3, 5));
        EXPECT_EQ(box.size, Vector2<float>(2, 4));
        EXPECT_EQ(box.center, Vector2<float>(2, 3));
    }
}

TEST(AABB, CollidesWithBoxesAndBoxesAlike) {
    const AABB a({2, 2}, {0, 0});
    struct Case {
        Vector2<float> size;
        Vector2<float> center;
        bool collides;
    };
    // The first two share only the line x = 1 or x = -1 with `a`.
    const std::vector<Case> cases = {
        {{2, 2}, {2, 0}, false}, {{2, 2}, {-2, 1}, false}, {{2, 2}, {1.5F, 1.5F}, true},
        {{1, 1}, {0, 0}, true},  {{2, 2}, {0, 3}, false},  {{2, 8}, {0.5F, 0}, true},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        EXPECT_EQ(a.collides(AABB(cases[n].size, cases[n].center)), cases[n].collides) << n;
        EXPECT_EQ(a.collides(Box(cases[n].size, cases[n].center)), cases[n].collides) << n;
    }
}

TEST(AABB, HitTestCountsEdges) {
    const AABB box = AABB::fromCorners({0, 0}, {2, 1});
    EXPECT_TRUE(box.hitTest({0, 0}));
    EXPECT_TRUE(box.hitTest({2, 1}));
    EXPECT_TRUE(box.hitTest({1, 1}));
    EXPECT_FALSE(box.hitTest({2.0001F, 0.5F}));
    EXPECT_FALSE(box.hitTest({1, -0.0001F}));
}

}  // namespace
