#pragma once
// Text operations on byte strings. No encoding is assumed: white space and case are those of single
// bytes in the "C" locale (bytes from 0x80 up are neither).
//
// Positions are signed 32-bit. `start` and `end` of find, rfind, endswith and count are normalised: a
// negative position counts from the end of the text, and the result is clamped to 0 .. length.

#include <cstdarg>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace engine::strings {

inline constexpr std::int32_t kEnd = std::numeric_limits<std::int32_t>::max();

// Clears `out` and appends the pieces of `text` between occurrences of `separator`, splitting at most
// `maxsplit` times (no limit when negative). An empty separator splits on runs of white space and
// drops leading and trailing white space; once the limit is reached the rest of the text, trailing
// white space included, is the last piece.
void split(std::string_view text, std::vector<std::string>& out, std::string_view separator = {},
           std::int32_t maxsplit = -1);

// First position at or after start where sub begins, provided that position lies before end; the
// occurrence itself may run past end. -1 when there is none.
[[nodiscard]] std::int32_t find(std::string_view text, std::string_view sub, std::int32_t start = 0,
                                std::int32_t end = kEnd);

// Last position at or before end where sub begins (wholly inside the text, possibly running past
// end), provided that position is not before start. -1 when there is none.
[[nodiscard]] std::int32_t rfind(std::string_view text, std::string_view sub, std::int32_t start = 0,
                                 std::int32_t end = kEnd);

// Whether text[start .. end) ends with suffix. A start beyond the text is never a match.
[[nodiscard]] bool endswith(std::string_view text, std::string_view suffix, std::int32_t start = 0,
                            std::int32_t end = kEnd);

// Non-overlapping occurrences of sub found by find from start, each search resuming after the last
// occurrence, all with the same end. An empty sub counts 0.
[[nodiscard]] std::int32_t count(std::string_view text, std::string_view sub, std::int32_t start = 0,
                                 std::int32_t end = kEnd);

// Replaces occurrences of oldText from left to right, at most `count` of them (all when negative).
// Inserted text is never searched again. An empty oldText replaces nothing.
[[nodiscard]] std::string replace(std::string_view text, std::string_view oldText, std::string_view newText,
                                  std::int32_t count = -1);

// Copy with A to Z lowered; every other byte as it is.
[[nodiscard]] std::string lower(std::string_view text);

// printf-style formatting into one shared string, which the result refers to. Every call overwrites
// it, so copy the text before the next call and never pass an earlier result still in use as an
// argument. A format error leaves the string as it was. Main thread only.
[[nodiscard]] const std::string& format(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[nodiscard]] const std::string& vformat(const char* format, va_list args)
    __attribute__((format(printf, 1, 0)));

}  // namespace engine::strings
