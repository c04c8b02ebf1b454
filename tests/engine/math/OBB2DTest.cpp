/*
 * Tests the rotated 2D box for its derived corners and axes, its bounding box, box against box and
 * point against box. Fixed cases pin down touching edges and zero width. A randomised test then
 * compares the answers with a second implementation written here in double precision, which
 * rebuilds the corners from centre, size and angle and looks for a separating axis.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/OBB2D.h"
#include "tests/engine/math/MathTestUtil.h"

namespace {

using engine::OBB2D;

struct Point {
    double x;
    double y;
};

// The corners of a box by its own definition, in double: centre + R(angle) (±w/2, ±h/2).
std::vector<Point> cornersOf(const OBB2D& box) {
    // The constructor takes degrees, but the stored angle is in radians and can go straight to cos
    // and sin.
    const double c = std::cos(static_cast<double>(box.angle));
    const double s = std::sin(static_cast<double>(box.angle));
    std::vector<Point> out;
    // The corners go round the box in order, so neighbours in the list share an edge; separation()
    // takes its axes from such neighbours.
    for (const auto& [sx, sy] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
        const double lx = sx * 0.5 * box.size.x;
        const double ly = sy * 0.5 * box.size.y;
        out.push_back({box.center.x + c * lx - s * ly, box.center.y + s * lx + c * ly});
    }
    return out;
}

// The largest gap between the two boxes' shadows over the four unit edge normals: positive when
// they are apart, negative when they overlap (by that depth).
double separation(const OBB2D& a, const OBB2D& b) {
    const std::vector<Point> pa = cornersOf(a);
    const std::vector<Point> pb = cornersOf(b);
    double worst = -1e300;
    for (const std::vector<Point>* poly : {&pa, &pb}) {
        // Two edges per box are enough, because opposite sides are parallel and give the same
        // axis.
        for (int e = 0; e < 2; ++e) {
            const Point& p0 = (*poly)[e];
            const Point& p1 = (*poly)[e + 1];
            // Dividing by the length makes the gap a true distance. An edge of length 0 would
            // divide by zero, so the boxes passed in need a positive size.
            const double len = std::hypot(p1.x - p0.x, p1.y - p0.y);
            const Point axis{(p1.x - p0.x) / len, (p1.y - p0.y) / len};
            double aMin = 1e300, aMax = -1e300, bMin = 1e300, bMax = -1e300;
            for (const Point& p : pa) {
                aMin = std::min(aMin, p.x * axis.x + p.y * axis.y);
                aMax = std::max(aMax, p.x * axis.x + p.y * axis.y);
            }
            for (const Point& p : pb) {
                bMin = std::min(bMin, p.x * axis.x + p.y * axis.y);
                bMax = std::max(bMax, p.x * axis.x + p.y * axis.y);
            }
            // Shadows [0, 2] and [3, 5] give max(1, -5) = 1, a gap. [0, 2] and [1, 3] give max(-1,
            // -3) = -1, an overlap of depth 1.
            worst = std::max(worst, std::max(bMin - aMax, aMin - bMax));
        }
    }
    return worst;
}

TEST(OBB2D, AxesOfAnUnrotatedBox) {
    const OBB2D box({2, 4}, {0, 0}, 0.0F);
    const std::vector<Vector2<float>> corners = {{-1, -2}, {1, -2}, {1, 2}, {-1, 2}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(box.corner[k], corners[k]) << k;
    }
    // Each axis is scaled by one over the side length, here 1/2 and 1/4. Corner 0 projects to
    // (-1)(0.5) = -0.5 and corner 1 to 0.5, so the box spans exactly one unit from its origin
    // value.
    EXPECT_EQ(box.axis[0], Vector2<float>(0.5F, 0));
    EXPECT_EQ(box.axis[1], Vector2<float>(0, 0.25F));
    EXPECT_EQ(box.origin[0], -0.5F);
    EXPECT_EQ(box.origin[1], -0.5F);
    EXPECT_EQ(box.angle, 0.0F);
    EXPECT_EQ(OBB2D({1, 1}, {0, 0}, 90.0F).angle, 90.0F * 0.017453292F);
}

TEST(OBB2D, EdgesTouchForCollisionButNotForHits) {
    const OBB2D a({2, 2}, {0, 0}, 0.0F);
    EXPECT_TRUE(a.collides(OBB2D({2, 2}, {2, 0}, 0.0F)));  // shared edge
    EXPECT_TRUE(a.collides(OBB2D({2, 2}, {2, 2}, 0.0F)));  // shared corner
    EXPECT_FALSE(a.collides(OBB2D({2, 2}, {2.01F, 0}, 0.0F)));
    EXPECT_FALSE(a.hitTest({1, 0}));
    EXPECT_FALSE(a.hitTest({0, -1}));
    EXPECT_TRUE(a.hitTest({0.999F, 0.999F}));
    // A diamond whose corner pokes past a box's corner region without reaching the box.
    EXPECT_FALSE(a.collides(OBB2D({2, 2}, {2.3F, 2.3F}, 45.0F)));
    // The diamond's tips lie sqrt(2), about 1.414, from its centre. At (2.3, 0) the left tip
    // reaches x = 0.886, inside the box. At (2.3, 2.3) the x and y shadows overlap just the same,
    // and only the diamond's own diagonal axis separates the two.
    EXPECT_TRUE(a.collides(OBB2D({2, 2}, {2.3F, 0}, 45.0F)));
}

TEST(OBB2D, DegenerateBoxTouchesNothing) {
    // A width of 0 has no finite reciprocal to scale an axis with; the box must miss even when it
    // lies wholly inside another.
    const OBB2D flat({0, 4}, {0, 0}, 30.0F);
    const OBB2D big({10, 10}, {0, 0}, 0.0F);
    EXPECT_FALSE(flat.collides(big));
    EXPECT_FALSE(big.collides(flat));
    EXPECT_FALSE(flat.hitTest({0, 0}));
}

TEST(OBB2D, GetAABBBoundsTheCorners) {
    // The half diagonal of a 2x2 square is sqrt(2), so the bounds run from about -0.414 to 2.414
    // on both axes.
    const engine::AABB box = OBB2D({2, 2}, {1, 1}, 45.0F).getAABB();
    EXPECT_NEAR(box.size.x, 2 * std::sqrt(2.0F), 1e-5F);
    EXPECT_NEAR(box.size.y, 2 * std::sqrt(2.0F), 1e-5F);
    EXPECT_NEAR(box.center.x, 1.0F, 1e-6F);
    EXPECT_NEAR(box.bl.x, 1.0F - std::sqrt(2.0F), 1e-5F);
    EXPECT_NEAR(box.tr.y, 1.0F + std::sqrt(2.0F), 1e-5F);
}

// Random pairs and points against a double-precision test over unit axes; cases within 1e-3 of
// touching are left out, as rounding may decide them either way.
TEST(OBB2D, AgreesWithAnIndependentTestOnRandomBoxes) {
    kr::test::FloatSource source(3);
    int decided = 0;
    for (int n = 0; n < 2000; ++n) {
        const OBB2D a({source.next(0.1F, 4), source.next(0.1F, 4)}, {source.next(-3, 3), source.next(-3, 3)},
                      source.next(-180, 180));
        const OBB2D b({source.next(0.1F, 4), source.next(0.1F, 4)}, {source.next(-3, 3), source.next(-3, 3)},
                      source.next(-180, 180));
        const double gap = separation(a, b);
        if (std::fabs(gap) > 1e-3) {
            ++decided;
            EXPECT_EQ(a.collides(b), gap < 0) << n;
            EXPECT_EQ(b.collides(a), gap < 0) << n;
        }
        const Vector2<float> p{source.next(-3, 3), source.next(-3, 3)};
        const double c = std::cos(static_cast<double>(a.angle));
        const double s = std::sin(static_cast<double>(a.angle));
        // Turns the point by the opposite angle into the box's own frame, where the sides are
        // parallel to the axes.
        const double lx = c * (p.x - a.center.x) + s * (p.y - a.center.y);
        const double ly = -s * (p.x - a.center.x) + c * (p.y - a.center.y);
        // Distance to the nearest side, positive inside. Half sizes 1 and 2 with the local point
        // (0.4, -1.5) give min(0.6, 0.5) = 0.5.
        const double margin = std::min(a.size.x * 0.5 - std::fabs(lx), a.size.y * 0.5 - std::fabs(ly));
        if (std::fabs(margin) > 1e-4) {
            EXPECT_EQ(a.hitTest(p), margin > 0) << n;
        }
    }
    // Makes sure the filter above has not skipped so many pairs that the test proves little.
    EXPECT_GT(decided, 1900);
}

}  // namespace
