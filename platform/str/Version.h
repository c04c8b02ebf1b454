#pragma once
// Dotted version strings turned into digit strings that compare as numbers.

#include <string>

namespace platform::str {

// The first component as it stands, each later one left-padded with "0" to `width` digits, then
// 3 - count groups of `width` zeros when count is at most 2. Empty when the version is empty or any
// component holds anything but ASCII digits. With width 3 and count 3: "1.2" -> "1002",
// "1.10" -> "1010", "1.2b" -> "".
[[nodiscard]] std::string normalizeVersion(const std::string& version, unsigned int width, int count);

// The leading decimal number of the text, as atoi reads it; values beyond int are clamped.
[[nodiscard]] int toInt(const std::string& text);

}  // namespace platform::str
