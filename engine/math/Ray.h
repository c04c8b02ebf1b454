#pragma once
// A ray by origin and direction. The direction is kept as given; users that need a unit direction
// normalise it themselves.

#include <utility>

#include "engine/math/Plane.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Ray {
    Vector3<float> origin;
    Vector3<float> direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3<float>& origin_, const Vector3<float>& direction_)
        : origin(origin_), direction(direction_) {}

    constexpr bool operator==(const Ray&) const = default;

    [[nodiscard]] constexpr Vector3<float> getPoint(float t = 0.0F) const { return origin + direction * t; }

    // (hit, t): t is the signed ray parameter of the crossing, hit is t >= 0. A ray parallel to the
    // plane (|dot(direction, normal)| < 2^-23) gives (false, 0).
    [[nodiscard]] std::pair<bool, float> intersects(const Plane& plane) const;
};

}  // namespace engine
