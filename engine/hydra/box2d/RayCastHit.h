#pragma once
// The closest collider a ray met: the collider, the surface normal there, the point and how far
// along the ray it lies (0 at its start, 1 at its end).

#include "engine/hydra/box2d/Collider.h"
#include "engine/math/Vector2.h"

namespace engine::hydra::box2d {

struct RayCastHit {
    Collider collider;
    Vector2<float> normal;
    Vector2<float> intersection_point;
    float t = 0.0F;
};

}  // namespace engine::hydra::box2d
