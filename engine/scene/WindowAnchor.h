#pragma once
// How a window is pinned to its owner window: a point of the window (its local anchor) sits on a
// point of the owner (its owner anchor), moved by an offset whose z becomes the window's z. The
// anchor points are named by `Anchor`, relative to an actor's centre with y growing upward; a
// window with Anchor_Unknown at either end is not anchored.

#include <cstdint>

#include "engine/math/Vector3.h"

namespace engine {

enum Anchor : std::uint32_t {
    Anchor_TL = 0,  // (-hx, +hy), hx and hy being half the actor's size
    Anchor_L = 1,   // (-hx, 0)
    Anchor_BL = 2,  // (-hx, -hy)
    Anchor_T = 3,   // (0, +hy)
    Anchor_C = 4,   // (0, 0)
    Anchor_B = 5,   // (0, -hy)
    Anchor_TR = 6,  // (+hx, +hy)
    Anchor_R = 7,   // (+hx, 0)
    Anchor_BR = 8,  // (+hx, -hy)
    Anchor_Unknown = 9
};

struct WindowAnchor {
    std::uint32_t local_anchor = Anchor_Unknown;
    std::uint32_t owner_anchor = Anchor_Unknown;
    Vector3<float> offset;

    [[nodiscard]] bool operator==(const WindowAnchor& other) const {
        return local_anchor == other.local_anchor && owner_anchor == other.owner_anchor &&
               offset == other.offset;
    }
};

}  // namespace engine
