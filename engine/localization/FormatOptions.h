#pragma once
// How a number argument of a localized string is written. Scripts give the fields under the keys
// "plus_sign", "precision" and "scientific".

#include <cstdint>

namespace engine::localization {

struct FormatOptions {
    // "+" before non-negative floating values and positive signed integers, and "+0" for zero.
    bool plus_sign = false;
    // Digits after the point of floating values (of the mantissa in scientific notation); integers
    // ignore it. A negative precision writes six digits.
    std::int32_t precision = 2;
    bool scientific = false;
};

}  // namespace engine::localization
