#pragma once
// Strict UTF-8 decoding: only the well-formed byte sequences of the Unicode Standard (no overlong
// forms, no surrogates, nothing above U+10FFFF).

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::localization {

// Appends the code points of the text up to its first ill-formed or cut-off sequence; true when the
// whole text was well-formed.
bool decodeUtf8(std::string_view text, std::vector<std::uint32_t>& out);

}  // namespace engine::localization
