#pragma once
// A number set as an argument of a localized string, of one of the eight types callers hold numbers in.
// Script numbers become the signed 32-bit or the float alternative (fromScriptNumber).

#include <cstdint>
#include <variant>

namespace engine::localization {

using ArgumentValue = std::variant<std::uint16_t, std::int16_t, std::uint32_t, std::int32_t, std::uint64_t,
                                   std::int64_t, float, double>;

}  // namespace engine::localization
