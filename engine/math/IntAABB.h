#pragma once
// The integer twin of engine::AABB, used by text layout. Halving truncates toward zero, and
// fromCorners keeps the corners exactly as passed (it does not order them per axis).

#include "engine/math/Vector2.h"

namespace engine {

struct IntAABB {
    Vector2<int> size;
    Vector2<int> center;
    Vector2<int> bl;
    Vector2<int> tr;

    constexpr IntAABB() = default;
    constexpr IntAABB(const Vector2<int>& size_, const Vector2<int>& center_)
        : size(size_), center(center_), bl(center_ - size_ / 2), tr(center_ + size_ / 2) {}

    [[nodiscard]] static IntAABB fromCorners(const Vector2<int>& a, const Vector2<int>& b);

    constexpr bool operator==(const IntAABB&) const = default;
};

}  // namespace engine
