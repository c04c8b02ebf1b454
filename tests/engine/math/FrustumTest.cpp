#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Frustum.h"
#include "tests/engine/math/MathTestUtil.h"

namespace {

using engine::BoundingBox;
using engine::Frustum;
using engine::Matrix4;

// An OpenGL-style perspective projection looking down -z.
Matrix4 perspective(float fovY, float aspect, float n, float f) {
    const float top = n * std::tan(fovY * 0.5F);
    const float right = top * aspect;
    Matrix4 m = {{}};
    m(0, 0) = n / right;
    m(1, 1) = n / top;
    m(2, 2) = -(f + n) / (f - n);
    m(2, 3) = -2.0F * f * n / (f - n);
    m(3, 2) = -1.0F;
    return m;
}

// A view that turns the world a little and moves the camera to (1, 2, 10).
Matrix4 view() {
    const float c = std::cos(0.2F);
    const float s = std::sin(0.2F);
    const Matrix4 turn = {{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}};
    const Matrix4 move = {{1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -10, 0, 0, 0, 1}};
    return turn * move;
}

// Signed distances outside each clip boundary (left, right, top, bottom, near, far) of a point, in
// double and from clip coordinates directly: positive means outside that boundary.
std::vector<double> clipOutside(const Matrix4& pv, const Vector3<float>& p) {
    double clip[4];
    for (int r = 0; r < 4; ++r) {
        clip[r] = ((pv(r, 0) * static_cast<double>(p.x) + pv(r, 1) * static_cast<double>(p.y)) +
                   pv(r, 2) * static_cast<double>(p.z)) +
                  pv(r, 3);
    }
    const double w = clip[3];
    return {-(clip[0] + w), clip[0] - w, clip[1] - w, -(clip[1] + w), -(clip[2] + w), clip[2] - w};
}

TEST(Frustum, PlanesFaceOutwardAndAreNormalised) {
    const Matrix4 p = perspective(1.0F, 1.5F, 1.0F, 100.0F);
    const Frustum frustum(p, view());
    const Matrix4 pv = p * view();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(frustum.matrix(c, r), pv(r, c));
        }
    }
    for (const engine::Plane& plane : frustum.planes) {
        EXPECT_NEAR(plane.normal.length(), 1.0F, 1e-6F);
    }
    // The camera looks down its -z: a point 20 ahead is inside, one behind is past the near plane.
    const Vector3<float> ahead{1 - 20 * std::sin(0.2F), 2, 10 - 20 * std::cos(0.2F)};
    for (const engine::Plane& plane : frustum.planes) {
        EXPECT_LT(plane.getDistance(ahead), 0.0F);
    }
    EXPECT_GT(frustum.planes[Frustum::Near].getDistance({1, 2, 12}), 0.0F);
}

// Each plane agrees with the clip-space inequality it came from, on random points.
TEST(Frustum, PlanesAgreeWithClipSpace) {
    const Matrix4 p = perspective(0.8F, 1.3F, 0.5F, 50.0F);
    const Frustum frustum(p, view());
    const Matrix4 pv = p * view();
    kr::test::FloatSource source(23);
    for (int n = 0; n < 2000; ++n) {
        const Vector3<float> point{source.next(-30, 30), source.next(-30, 30), source.next(-50, 20)};
        const std::vector<double> outside = clipOutside(pv, point);
        for (int k = 0; k < 6; ++k) {
            if (std::fabs(outside[k]) > 1e-3) {
                EXPECT_EQ(frustum.planes[k].getDistance(point) > 0.0F, outside[k] > 0) << n << " plane " << k;
            }
        }
    }
}

// Boxes against the corner-by-corner rule: outside when all eight corners are beyond one plane,
// crossing when a corner reaches a plane, inside otherwise. Near-touching boxes are left out.
TEST(Frustum, ClassifyAgreesWithTheCornersOfRandomBoxes) {
    const Matrix4 p = perspective(0.8F, 1.3F, 0.5F, 50.0F);
    const Frustum frustum(p, view());
    const Matrix4 pv = p * view();
    kr::test::FloatSource source(29);
    int counts[3] = {};
    for (int n = 0; n < 3000; ++n) {
        const Vector3<float> lo{source.next(-20, 20), source.next(-20, 20), source.next(-40, 15)};
        const float size = source.next(0.1F, 6.0F);
        const BoundingBox box(lo, lo + Vector3<float>(size, size * 0.5F, size * 2.0F));
        bool outsideOne = false;
        bool reaches = false;
        bool nearTouch = false;
        for (int k = 0; k < 6; ++k) {
            bool allOutside = true;
            for (int corner = 0; corner < 8; ++corner) {
                const Vector3<float> c{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                                       corner & 4 ? box.max.z : box.min.z};
                // Distances in world units from the plane equations, to judge closeness.
                const double d = frustum.planes[k].getDistance(c);
                const double clip = clipOutside(pv, c)[k];
                nearTouch = nearTouch || std::fabs(d) < 1e-3;
                allOutside = allOutside && clip > 0;
                reaches = reaches || clip >= 0;
            }
            outsideOne = outsideOne || allOutside;
        }
        if (nearTouch) {
            continue;
        }
        const int expected = outsideOne ? Frustum::Outside : (reaches ? Frustum::Crossing : Frustum::Inside);
        EXPECT_EQ(frustum.classify(box), expected) << n;
        ++counts[expected];
    }
    for (const int count : counts) {
        EXPECT_GT(count, 50);
    }
}

TEST(Frustum, OutsideOneLaterPlaneWinsOverAnEarlierCrossing) {
    const Frustum frustum(perspective(1.0F, 1.0F, 1.0F, 100.0F), Matrix4::identity());
    // Between the camera and the near plane (z = -1), and wide enough to cross the left plane first.
    const BoundingBox close({-5, -0.1F, -0.5F}, {5, 0.1F, -0.2F});
    EXPECT_LT(frustum.planes[Frustum::Left].getDistance({5, 0, -0.5F}), 0.0F);
    EXPECT_GT(frustum.planes[Frustum::Left].getDistance({-5, 0, -0.5F}), 0.0F);
    EXPECT_EQ(frustum.classify(close), Frustum::Outside);

    EXPECT_EQ(frustum.classify(BoundingBox({-1, -1, -10}, {1, 1, -9})), Frustum::Inside);
    EXPECT_EQ(frustum.classify(BoundingBox({-1, -1, -2}, {1, 1, 0})), Frustum::Crossing);  // through near
    EXPECT_EQ(frustum.classify(BoundingBox({-1000, -1000, -50}, {1000, 1000, -40})), Frustum::Crossing);
    EXPECT_EQ(frustum.classify(BoundingBox({-1, -1, 5}, {1, 1, 6})), Frustum::Outside);  // behind
}

}  // namespace
