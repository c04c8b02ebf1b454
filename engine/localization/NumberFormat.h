#pragma once
// Numbers written into localized strings: the number types an argument may hold and the text made of
// one. Numbers get a decimal comma in the regions that write one (Germany, Spain, France), except in
// scientific notation; no digit grouping is ever added.

#include <cstdint>
#include <string>

#include "engine/files/Archon.h"
#include "engine/localization/ArgumentValue.h"
#include "engine/localization/FormatOptions.h"

namespace engine::localization {

// The most digits after the point that a floating value is written with; a larger precision writes
// this many, so that no request can make the text (or the work of making it) unbounded.
inline constexpr std::int32_t kMaxPrecision = 100;

// Integers in decimal ("+0" for zero with the plus sign, whatever the type; unsigned values never
// carry a sign), floating values (a float widened to double) in fixed or scientific notation with the
// options' precision; then the last "." becomes "," in regions DE, ES and FR unless scientific.
[[nodiscard]] std::string formatNumber(const ArgumentValue& value, const FormatOptions& options,
                                       Archon::Region region);
// In the region of the process-wide asset database registry.
[[nodiscard]] std::string formatNumber(const ArgumentValue& value, const FormatOptions& options);

// A script number as an argument: the signed 32-bit integer when truncating it to one and back gives
// the same number, else the float.
[[nodiscard]] ArgumentValue fromScriptNumber(float number);

}  // namespace engine::localization
