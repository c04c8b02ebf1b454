/*
 * Checks BoundingBox in three dimensions: construction, transformation by a Matrix4 and
 * intersection with a Ray. Transforms are first compared with hand-computed boxes, then with a
 * brute-force reference that maps corners in double precision. The ray table fixes the entry point
 * and the interval tNear..tFar, and each case is repeated with the optional arguments varied to
 * show that they do not change the returned point.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/BoundingBox.h"
#include "tests/engine/math/MathTestUtil.h"

namespace {

using engine::BoundingBox;
using engine::Matrix4;
using engine::Ray;

TEST(BoundingBox, Construction) {
    EXPECT_EQ(BoundingBox(), BoundingBox({0, 0, 0}, {0, 0, 0}));
    const BoundingBox box = BoundingBox::fromSizeAndCenter({2, 4, 6}, {1, 1, 1});
    EXPECT_EQ(box.min, Vector3<float>(0, -1, -2));
    EXPECT_EQ(box.max, Vector3<float>(2, 3, 4));
}

TEST(BoundingBox, TransformByQuarterTurnAndTranslation) {
    // Entries are listed row by row, so this maps (x, y) to (-y, x). The x extent of 1 and y
    // extent of 2 therefore swap, while z stays.
    const Matrix4 quarterZ = {{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    BoundingBox box({-1, -2, -3}, {1, 2, 3});
    box.transform(quarterZ);
    EXPECT_EQ(box, BoundingBox({-2, -1, -3}, {2, 1, 3}));

    // Applied to the already turned box: x -2..2 becomes 8..12, y -1..1 becomes -21..-19, and z
    // -3..3 becomes 27..33.
    const Matrix4 moved = {{1, 0, 0, 10, 0, 1, 0, -20, 0, 0, 1, 30, 0, 0, 0, 1}};
    EXPECT_EQ(box.transformed(moved), BoundingBox({8, -21, 27}, {12, -19, 33}));
}

// The box of the eight transformed corners, computed directly.
TEST(BoundingBox, TransformEqualsTheBoxOfTheTransformedCorners) {
    kr::test::FloatSource source(17);
    for (int n = 0; n < 200; ++n) {
        Matrix4 m;
        // Fills the first three rows, rotation-like part and translation alike. The reference
        // below reads no other row.
        for (int k = 0; k < 12; ++k) {
            m.m[k] = source.next(-3, 3);
        }
        const Vector3<float> lo{source.next(-5, 0), source.next(-5, 0), source.next(-5, 0)};
        // The added offsets are never negative, which keeps min <= max on each axis.
        const BoundingBox box(lo,
                              lo + Vector3<float>(source.next(0, 5), source.next(0, 5), source.next(0, 5)));
        const BoundingBox got = box.transformed(m);
        for (int i = 0; i < 3; ++i) {
            double lowest = 1e300;
            double highest = -1e300;
            for (int corner = 0; corner < 8; ++corner) {
                double v = m(i, 3);
                for (int j = 0; j < 3; ++j) {
                    // Bit j of `corner` picks max or min on axis j: corner 5, binary 101, takes
                    // max.x, min.y and max.z.
                    v += static_cast<double>(m(i, j)) * ((corner >> j) & 1 ? box.max[j] : box.min[j]);
                }
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
            EXPECT_NEAR(got.min[i], lowest, 1e-5) << n;
            EXPECT_NEAR(got.max[i], highest, 1e-5) << n;
        }
    }
}

TEST(BoundingBox, IntersectRay) {
    const BoundingBox box({-1, -1, -1}, {1, 1, 1});
    struct Case {
        Ray ray;
        bool hit;
        Vector3<float> point;
        float tNear;
        float tFar;
    };
    // Distances count multiples of the direction as given, not units of length: from (-3, -3, 0)
    // along (1, 1, 0) the box is entered at t = 2 although that is about 2.83 units away. A ray
    // starting inside enters at 0, and its exit is the nearer of 1/0.6 and 1/0.8, hence 1.25. In
    // the last case x allows t in 2..4 but y only -0.5..0.5, so there is no common interval.
    const std::vector<Case> cases = {
        {Ray({0, 0, -5}, {0, 0, 1}), true, {0, 0, -1}, 4, 6},
        {Ray({2, 0, -5}, {0, 0, 1}), false, {}, 0, -1},                // misses on the parallel x slab
        {Ray({1, 0, -5}, {0, 0, 1}), true, {1, 0, -1}, 4, 6},          // lies in a face plane
        {Ray({0, 0, 0}, {0.6F, 0.8F, 0}), true, {0, 0, 0}, 0, 1.25F},  // starts inside
        {Ray({0, 0, 5}, {0, 0, 1}), false, {}, 0, -1},                 // box behind the ray
        {Ray({-3, -3, 0}, {1, 1, 0}), true, {-1, -1, 0}, 2, 4},        // through an edge
        {Ray({-3, 0, 0}, {1, 2, 0}), false, {}, 0, -1},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        const Case& c = cases[n];
        // No case expects 99, so tNear matches only if the call writes it, on a miss too.
        float tNear = 99.0F;
        float tFar = -1.0F;
        const auto point = box.intersectRay(c.ray, &tNear, &tFar);
        // Stops the test on a mismatch, so `point` surely holds a value where it is dereferenced
        // below.
        ASSERT_EQ(point.has_value(), c.hit);
        EXPECT_FLOAT_EQ(tNear, c.tNear);
        EXPECT_FLOAT_EQ(tFar, c.tFar);
        if (c.hit) {
            EXPECT_NEAR(point->x, c.point.x, 1e-6F);
            EXPECT_NEAR(point->y, c.point.y, 1e-6F);
            EXPECT_NEAR(point->z, c.point.z, 1e-6F);
        }
        // With the inverse direction handed in, or no outputs at all, the answer is the same.
        const Vector3<float>& d = c.ray.direction;
        // A zero direction component becomes an infinite inverse here, so the parallel cases also
        // run with infinities.
        const Vector3<float> inverse{1.0F / d.x, 1.0F / d.y, 1.0F / d.z};
        EXPECT_EQ(box.intersectRay(c.ray, nullptr, nullptr, &inverse), point);
        EXPECT_EQ(box.intersectRay(c.ray), point);
    }
}

}  // namespace
