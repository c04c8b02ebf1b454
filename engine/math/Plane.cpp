/*
 * Divides normal and d by the same length, so the plane keeps its points.
 */
#include "engine/math/Plane.h"

namespace engine {

void Plane::normalize() {
    const float length = normal.length();
    if (!(length > 1e-8F)) {
        return;
    }
    const float inv = 1.0F / length;
    normal *= inv;
    d *= inv;
}

}  // namespace engine
