/*
 * Solves dot(normal, origin + t direction) + d = 0 for t, so t counts lengths of the direction as
 * given.
 */
#include "engine/math/Ray.h"

#include <cmath>

namespace engine {

std::pair<bool, float> Ray::intersects(const Plane& plane) const {
    const float den = Vector3<float>::dot(direction, plane.normal);
    if (std::fabs(den) < 0x1p-23F) {
        return {false, 0.0F};
    }
    const float t = -(plane.d + Vector3<float>::dot(origin, plane.normal)) / den;
    return {t >= 0.0F, t};
}

}  // namespace engine
