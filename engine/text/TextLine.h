#pragma once

#include <cstdint>

namespace engine {

// One line of a laid-out text: `word_count` placed words from `first_word` of the text's placed
// words, and the sum of the widths of the words laid on it.
struct TextLine {
    // A word of a line: `count` placed glyphs from `first` of the text's placed glyphs.
    struct Word {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    std::uint32_t first_word = 0;
    std::uint32_t word_count = 0;
    float width = 0;
};

}  // namespace engine
