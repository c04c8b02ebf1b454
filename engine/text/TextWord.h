#pragma once

#include <cstdint>

namespace engine {

// A run of shaped glyphs that breaks as a whole: `count` glyphs from `first` of the text's shaped
// glyphs, with the sums of their advances.
struct TextWord {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    float width = 0;
    float vertical_advance = 0;
};

}  // namespace engine
