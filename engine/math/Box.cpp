/*
 * Holds the overlap test shared by both rectangle types, and the point test of the one that
 * derives its edges from centre and size.
 */
#include "engine/math/Box.h"

#include <algorithm>

namespace engine {

namespace detail {

bool edgesOverlap(float left1, float right1, float bottom1, float top1, float left2, float right2,
                  float bottom2, float top2) {
    // The common span: 0..4 and 3..6 give 4 - 3 = 1, while 0..3 and 3..6 give 0, no overlap.
    const float overlapX = std::min(right1, right2) - std::max(left1, left2);
    if (!(overlapX > 0.0F)) {
        return false;
    }
    const float overlapY = std::min(top1, top2) - std::max(bottom1, bottom2);
    return overlapY > 0.0F;
}

}  // namespace detail

bool Box::collides(const Box& other) const {
    return detail::edgesOverlap(left(), right(), bottom(), top(), other.left(), other.right(), other.bottom(),
                                other.top());
}

bool Box::hitTest(const Vector2<float>& p) const {
    return left() <= p.x && p.x <= right() && bottom() <= p.y && p.y <= top();
}

}  // namespace engine
