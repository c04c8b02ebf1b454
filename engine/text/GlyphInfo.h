#pragma once

#include <cstdint>

#include "engine/math/AABB.h"
#include "engine/math/Vector2.h"

namespace engine {

// One glyph of an atlas or of a text's own glyph table.
struct GlyphInfo {
    std::uint32_t code_point = 0;
    // The glyph engine's integer bounds, in pixels relative to the pen.
    AABB glyph_box;
    // In an atlas: the packed rectangle in atlas pixels, gutter included. In a text's own table: a box
    // centred on the origin, the cell size plus twice the gutter.
    AABB cell_box;
    Vector2<float> uv_lower;
    Vector2<float> uv_upper;
    // Glyph plus outline room, without gutter, in pixels.
    Vector2<float> cell_size;
};

}  // namespace engine
