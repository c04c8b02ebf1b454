/*
 * Turns dotted versions into digit strings by padding the later components to a fixed width, and
 * reads leading numbers from text with clamping.
 */
#include "platform/str/Version.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace platform::str {

namespace {

// True for empty text too, so an empty component is accepted: with width 3 and count 3, "1..2"
// gives "1000002".
bool allDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string normalizeVersion(const std::string& version, unsigned int width, int count) {
    if (version.empty()) {
        return {};
    }
    std::string result;
    std::size_t start = 0;
    bool first = true;
    // A "." at the very end adds no component, so the walk stops at the end rather than after it.
    while (first || start < version.size()) {
        const std::size_t dot = std::min(version.find('.', start), version.size());
        const std::string component = version.substr(start, dot - start);
        if (!allDigits(component)) {
            return {};
        }
        // Padding only lengthens: a component wider than `width` is kept whole, so with width 3
        // "1.1234" gives "11234".
        if (!first && component.size() < width) {
            result.append(width - component.size(), '0');
        }
        result += component;
        first = false;
        start = dot + 1;
    }
    // With width 3 and count 2, "1.2" gains one group and becomes "1002000". The subtraction is
    // done in long long so that a very negative count cannot overflow.
    if (count <= 2) {
        const long long groups = 3LL - count;
        for (long long i = 0; i < groups; ++i) {
            result.append(width, '0');
        }
    }
    return result;
}

// Text without a leading number gives 0.
int toInt(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

}  // namespace platform::str
