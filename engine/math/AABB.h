#pragma once
// A 2D axis-aligned box that caches its corners: bl = center - size/2 and tr = center + size/2 hold
// after construction. Writing a field directly leaves the others as they were.

#include "engine/math/Box.h"
#include "engine/math/Vector2.h"

namespace engine {

struct AABB {
    Vector2<float> size;
    Vector2<float> center;
    Vector2<float> bl;
    Vector2<float> tr;

    constexpr AABB() = default;
    constexpr AABB(const Vector2<float>& size_, const Vector2<float>& center_)
        : size(size_), center(center_), bl(center_ - size_ * 0.5F), tr(size_ * 0.5F + center_) {}

    // Two opposite corners in any order.
    [[nodiscard]] static AABB fromCorners(const Vector2<float>& a, const Vector2<float>& b);

    constexpr bool operator==(const AABB&) const = default;

    [[nodiscard]] constexpr float left() const { return bl.x; }
    [[nodiscard]] constexpr float right() const { return tr.x; }
    [[nodiscard]] constexpr float top() const { return tr.y; }
    [[nodiscard]] constexpr float bottom() const { return bl.y; }
    [[nodiscard]] constexpr float width() const { return size.x; }
    [[nodiscard]] constexpr float height() const { return size.y; }

    // Touching edges do not overlap.
    [[nodiscard]] bool collides(const AABB& other) const;
    [[nodiscard]] bool collides(const Box& other) const;
    // Every edge and corner counts as inside.
    [[nodiscard]] bool hitTest(const Vector2<float>& p) const;
};

}  // namespace engine
