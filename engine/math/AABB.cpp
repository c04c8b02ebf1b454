/*
 * Builds boxes from two corners and tests them against boxes and points. The tests read the cached
 * bl and tr and not size or center, so a box whose fields were written separately is judged by its
 * corners alone.
 */
#include "engine/math/AABB.h"

#include <algorithm>
#include <cmath>

namespace engine {

AABB AABB::fromCorners(const Vector2<float>& a, const Vector2<float>& b) {
    AABB box;
    // Corners (3, 1) and (1, 5) give size (2, 4), bl (1, 1), tr (3, 5).
    box.size = {std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    box.bl = {std::min(a.x, b.x), std::min(a.y, b.y)};
    box.tr = {std::max(a.x, b.x), std::max(a.y, b.y)};
    box.center = {(box.bl.x + box.tr.x) * 0.5F, (box.bl.y + box.tr.y) * 0.5F};
    return box;
}

bool AABB::collides(const AABB& other) const {
    return detail::edgesOverlap(bl.x, tr.x, bl.y, tr.y, other.bl.x, other.tr.x, other.bl.y, other.tr.y);
}

bool AABB::collides(const Box& other) const {
    return detail::edgesOverlap(bl.x, tr.x, bl.y, tr.y, other.left(), other.right(), other.bottom(),
                                other.top());
}

bool AABB::hitTest(const Vector2<float>& p) const {
    return bl.x <= p.x && p.x <= tr.x && bl.y <= p.y && p.y <= tr.y;
}

}  // namespace engine
