#pragma once
// A rotated 2D rectangle with precomputed separating-axis data. Corners, axes and origins follow from
// center, size and angle through computeAxes and go stale when those are written directly.
//
// Each axis is scaled by the inverse of its squared length, so the box projects onto exactly
// [origin, origin + 1] along it.

#include "engine/math/AABB.h"
#include "engine/math/Vector2.h"

namespace engine {

struct OBB2D {
    Vector2<float> center;
    Vector2<float> size;  // full width and height
    float angle = 0.0F;   // radians
    float origin[2] = {};
    Vector2<float> axis[2];
    Vector2<float> corner[4];  // bottom-left, bottom-right, top-right, top-left before rotation

    OBB2D() = default;
    OBB2D(const Vector2<float>& size_, const Vector2<float>& center_, float angleDegrees = 0.0F);

    void computeAxes();

    // Touching boxes collide. A box of zero width or height touches nothing.
    [[nodiscard]] bool collides(const OBB2D& other) const;
    // Whether `other` reaches into the projection interval of `self` on both of self's axes.
    [[nodiscard]] static bool overlapsOneWay(const OBB2D& self, const OBB2D& other);
    // A point on an edge is outside.
    [[nodiscard]] bool hitTest(const Vector2<float>& p) const;
    [[nodiscard]] AABB getAABB() const;
};

}  // namespace engine
