/*
 * Checks points along a ray and its intersection with a plane, including rays that point away, run
 * parallel or start on it.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Ray.h"

namespace {

using engine::Plane;
using engine::Ray;

TEST(Ray, GetPoint) {
    const Ray ray({1, 2, 3}, {0, 0, 2});
    EXPECT_EQ(ray.getPoint(), Vector3<float>(1, 2, 3));
    EXPECT_EQ(ray.getPoint(1.5F), Vector3<float>(1, 2, 6));
}

TEST(Ray, IntersectsPlane) {
    const Plane floor({0, 1, 0}, Vector3<float>(0, 0, 0));
    struct Case {
        Ray ray;
        bool hit;
        float t;
    };
    // The direction need not have unit length: t counts multiples of it, so falling 5 units at 2
    // per step gives 2.5. The slope 1e-8 is below 2^-23, about 1.2e-7, and counts as parallel,
    // while 1e-6 is above it and hits at 5 / 1e-6 = 5e6.
    const std::vector<Case> cases = {
        {Ray({0, 5, 0}, {0, -1, 0}), true, 5.0F},     {Ray({0, 5, 0}, {0, -2, 0}), true, 2.5F},
        {Ray({0, 5, 0}, {0, 1, 0}), false, -5.0F},     // behind: the signed t comes back too
        {Ray({0, 5, 0}, {1, 0, 0}), false, 0.0F},      // parallel
        {Ray({0, 5, 0}, {1, 1e-8F, 0}), false, 0.0F},  // parallel within 2^-23
        {Ray({0, 5, 0}, {1, -1e-6F, 0}), true, 5e6F},  // just not parallel
        {Ray({2, 0, 2}, {0, -1, 0}), true, 0.0F},      // starts on the plane
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const auto [hit, t] = cases[n].ray.intersects(floor);
        EXPECT_EQ(hit, cases[n].hit) << n;
        EXPECT_FLOAT_EQ(t, cases[n].t) << n;
    }
}

}  // namespace
