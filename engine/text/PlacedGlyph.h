#pragma once

#include <cstdint>

#include "engine/math/AABB.h"

namespace engine {

// A glyph where the layout put it: pixels during layout, text-box units once normalised.
struct PlacedGlyph {
    std::uint32_t code_point = 0;
    float left = 0;
    float bottom = 0;
    float right = 0;
    float top = 0;
    // Own texture only: the glyph's cell in the texture (pixels) and its texture rectangle.
    AABB cell_box;
    float u0 = 0;
    float v0 = 0;
    float u1 = 0;
    float v1 = 0;
};

}  // namespace engine
