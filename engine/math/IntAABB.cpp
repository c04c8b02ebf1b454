/*
 * Builds an integer box from two corners: (0, 0) and (3, 5) give center (1, 2) and size (3, 5).
 */
#include "engine/math/IntAABB.h"

#include <cstdlib>

namespace engine {

IntAABB IntAABB::fromCorners(const Vector2<int>& a, const Vector2<int>& b) {
    IntAABB box;
    box.center = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    box.size = {std::abs(b.x - a.x), std::abs(b.y - a.y)};
    box.bl = a;
    box.tr = b;
    return box;
}

}  // namespace engine
