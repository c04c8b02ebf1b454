/*
 * Checks that a plane stores d so that normal · point + d is the signed distance, and that
 * normalising divides normal and d alike.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/math/Plane.h"

namespace {

using engine::Plane;

TEST(Plane, ThroughAPoint) {
    const Plane plane({0, 1, 0}, Vector3<float>(0, 5, 0));
    EXPECT_EQ(plane.d, -5.0F);
    EXPECT_EQ(plane.getDistance({0, 7, 0}), 2.0F);
    EXPECT_EQ(plane.getDistance({3, 5, -9}), 0.0F);
}

TEST(Plane, NormalizeScalesNormalAndDistance) {
    Plane plane({0, 3, 4}, 10.0F);
    plane.normalize();
    EXPECT_NEAR(plane.normal.y, 0.6F, 1e-7F);
    EXPECT_NEAR(plane.normal.z, 0.8F, 1e-7F);
    EXPECT_NEAR(plane.d, 2.0F, 1e-6F);

    for (const Plane& degenerate :
         {Plane({0, 0, 0}, 3.0F), Plane({1e-9F, 0, 0}, 3.0F), Plane({NAN, 0, 0}, 3.0F)}) {
        Plane copy = degenerate;
        copy.normalize();
        // Normals too short or not a number must stay untouched; bytes are compared because NaN
        // never equals itself.
        EXPECT_EQ(std::memcmp(&copy, &degenerate, sizeof copy), 0);
    }
}

}  // namespace
