#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/URI.h"

namespace engine {

// A text style as the asset database describes it, copied when the style loads.
struct TextStyleInfo {
    URI font;
    // Points: the database's size truncated toward zero.
    std::uint32_t size = 0;
    // Sorted, unique, merged over every mounted database.
    std::vector<std::uint32_t> characters;
    // Where text may break into words: one list for the whole styles file.
    std::vector<std::uint32_t> break_characters;
    std::optional<float> outline_width;  // in the units of the size
    bool prepacked = false;              // one atlas of all the characters
    bool hinting = true;
};

}  // namespace engine
