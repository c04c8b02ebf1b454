#pragma once

#include <cstdint>

namespace engine {

// A character of a text as shaping placed it: pixels, y upwards.
struct ShapedGlyph {
    std::uint32_t code_point = 0;
    float offset_x = 0;
    float offset_y = 0;
    float advance_x = 0;
    float advance_y = 0;
};

}  // namespace engine
