#pragma once
// RGBA colour; components are 0..1 by convention for float colours and are not clamped.

#include <cmath>
#include <cstdint>

template <class T>
struct Color {
    T r{};
    T g{};
    T b{};
    T a{};

    constexpr Color() = default;
    constexpr Color(T r_, T g_, T b_, T a_) : r(r_), g(g_), b(b_), a(a_) {}

    constexpr bool operator==(const Color&) const = default;
};

namespace engine {

[[nodiscard]] inline Color<float> colorFromBytes(const Color<std::uint8_t>& c) {
    constexpr float kInv255 = 1.0F / 255.0F;
    return {static_cast<float>(c.r) * kInv255, static_cast<float>(c.g) * kInv255,
            static_cast<float>(c.b) * kInv255, static_cast<float>(c.a) * kInv255};
}

namespace detail {
// The low eight bits of the component times 255 truncated toward zero. Out-of-range components
// wrap as that integer would; huge and infinite ones have no low bits set, and NaN gives 0.
[[nodiscard]] inline std::uint8_t colorComponentToByte(float component) {
    const double scaled = std::trunc(static_cast<double>(component) * 255.0);
    if (!(std::fabs(scaled) < 9223372036854775808.0)) {
        return 0;
    }
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(scaled));
}
}  // namespace detail

[[nodiscard]] inline Color<std::uint8_t> colorToBytes(const Color<float>& c) {
    return {detail::colorComponentToByte(c.r), detail::colorComponentToByte(c.g),
            detail::colorComponentToByte(c.b), detail::colorComponentToByte(c.a)};
}

}  // namespace engine
