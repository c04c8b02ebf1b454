#pragma once

#include <cstdint>

// RGBA colour; components are 0..1 by convention for float colours and are not clamped.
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
