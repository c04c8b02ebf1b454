#pragma once
// The plane of points p with dot(normal, p) + d = 0; with a unit normal, dot(normal, p) + d is the
// signed distance of p.

#include "engine/math/Vector3.h"

namespace engine {

struct Plane {
    Vector3<float> normal;
    float d = 0.0F;

    constexpr Plane() = default;
    constexpr Plane(const Vector3<float>& normal_, float d_) : normal(normal_), d(d_) {}
    // The plane through `point`; the normal is taken as given, not normalised.
    constexpr Plane(const Vector3<float>& normal_, const Vector3<float>& point)
        : normal(normal_), d(-(normal_.x * point.x + normal_.y * point.y + normal_.z * point.z)) {}

    constexpr bool operator==(const Plane&) const = default;

    [[nodiscard]] constexpr float getDistance(const Vector3<float>& p) const {
        return ((normal.x * p.x + normal.y * p.y) + normal.z * p.z) + d;
    }

    // Scales normal and d to a unit normal; a normal of length 1e-8 or less (or NaN) is left alone.
    void normalize();
};

}  // namespace engine
