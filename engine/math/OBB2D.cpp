/*
 * Keeps a rotated rectangle's corners and scaled axes ready for overlap tests. The constructor
 * fills them through computeAxes; collides then runs the projection test from each box's side, as
 * two boxes are apart once one of the four axes separates them. hitTest works from center, size
 * and angle alone, so after a direct change it sees the new values at once, while collides and
 * getAABB need computeAxes to run first.
 */
#include "engine/math/OBB2D.h"

#include <algorithm>
#include <cmath>

namespace engine {

OBB2D::OBB2D(const Vector2<float>& size_, const Vector2<float>& center_, float angleDegrees)
    : center(center_), size(size_), angle(angleDegrees * 0.017453292F) {
    computeAxes();
}

void OBB2D::computeAxes() {
    const float sn = std::sin(angle);
    const float cs = std::cos(angle);
    const float hw = size.x * 0.5F;
    const float hh = size.y * 0.5F;
    corner[0] = center + Vector2<float>(-hw * cs + hh * sn, -hw * sn - hh * cs);
    corner[1] = center + Vector2<float>(hw * cs + hh * sn, hw * sn - hh * cs);
    corner[2] = center + Vector2<float>(hw * cs - hh * sn, hw * sn + hh * cs);
    corner[3] = center + Vector2<float>(-hw * cs - hh * sn, -hw * sn + hh * cs);
    axis[0] = corner[1] - corner[0];
    axis[1] = corner[3] - corner[0];
    for (int a = 0; a < 2; ++a) {
        // A width of 4 gives an axis of length 1/4, on which the box spans exactly 1. A zero width
        // divides 0 by 0 and gives NaN.
        axis[a] = axis[a] / Vector2<float>::dot(axis[a], axis[a]);
        origin[a] = Vector2<float>::dot(corner[0], axis[a]);
    }
}

bool OBB2D::overlapsOneWay(const OBB2D& self, const OBB2D& other) {
    for (int a = 0; a < 2; ++a) {
        double tMin = Vector2<float>::dot(other.corner[0], self.axis[a]);
        double tMax = tMin;
        for (int c = 1; c < 4; ++c) {
            const double t = Vector2<float>::dot(other.corner[c], self.axis[a]);
            if (t < tMin) {
                tMin = t;
            } else if (t > tMax) {
                tMax = t;
            }
        }
        // Written as negated overlaps so that the NaN axes of a degenerate box separate.
        if (!(tMin <= self.origin[a] + 1.0F) || !(tMax >= self.origin[a])) {
            return false;
        }
    }
    return true;
}

bool OBB2D::collides(const OBB2D& other) const {
    return overlapsOneWay(*this, other) && overlapsOneWay(other, *this);
}

bool OBB2D::hitTest(const Vector2<float>& p) const {
    const auto sn = static_cast<float>(std::sin(static_cast<double>(angle)));
    const auto cs = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float dx = p.x - center.x;
    const float dy = p.y - center.y;
    // Turns the offset by -angle into the box's own frame, where the test is against plain half
    // sizes.
    const float localX = cs * dx + sn * dy;
    const float localY = -sn * dx + cs * dy;
    return std::fabs(localX) < size.x * 0.5F && std::fabs(localY) < size.y * 0.5F;
}

AABB OBB2D::getAABB() const {
    float minX = corner[0].x;
    float maxX = corner[0].x;
    float minY = corner[0].y;
    float maxY = corner[0].y;
    for (int c = 1; c < 4; ++c) {
        minX = std::min(minX, corner[c].x);
        maxX = std::max(maxX, corner[c].x);
        minY = std::min(minY, corner[c].y);
        maxY = std::max(maxY, corner[c].y);
    }
    // For a 2 by 2 box turned by 45 degrees the extremes lie about 1.414 from the center, so each
    // side is about 2.83.
    return AABB({std::fabs(maxX - minX), std::fabs(maxY - minY)},
                {(maxX + minX) * 0.5F, (maxY + minY) * 0.5F});
}

}  // namespace engine
