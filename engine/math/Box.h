#pragma once
// A 2D rectangle by size and centre; y grows upwards. The size is used as stored, so a negative size
// swaps left and right (or top and bottom) and such a box collides with nothing.

#include <cmath>

#include "engine/math/Vector2.h"

namespace engine {

struct Box {
    Vector2<float> size;
    Vector2<float> center;

    constexpr Box() = default;
    constexpr Box(const Vector2<float>& size_, const Vector2<float>& center_)
        : size(size_), center(center_) {}

    constexpr bool operator==(const Box&) const = default;

    [[nodiscard]] constexpr float left() const { return center.x - size.x * 0.5F; }
    [[nodiscard]] constexpr float right() const { return center.x + size.x * 0.5F; }
    [[nodiscard]] constexpr float top() const { return center.y + size.y * 0.5F; }
    [[nodiscard]] constexpr float bottom() const { return center.y - size.y * 0.5F; }
    [[nodiscard]] float width() const { return std::fabs(size.x); }
    [[nodiscard]] float height() const { return std::fabs(size.y); }
    [[nodiscard]] constexpr Vector2<float> bl() const { return center - size * 0.5F; }
    [[nodiscard]] constexpr Vector2<float> tr() const { return center + size * 0.5F; }

    // Touching edges do not overlap.
    [[nodiscard]] bool collides(const Box& other) const;
    // Every edge and corner counts as inside.
    [[nodiscard]] bool hitTest(const Vector2<float>& p) const;
};

namespace detail {
// Rectangles by their edges overlap when both overlaps are positive; x is decided first, and a NaN
// overlap counts as none.
[[nodiscard]] bool edgesOverlap(float left1, float right1, float bottom1, float top1, float left2,
                                float right2, float bottom2, float top2);
}  // namespace detail

}  // namespace engine
