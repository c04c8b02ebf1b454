/*
 * Gives four-component offsets their arithmetic. Each operator works component by component, alpha
 * included, and returns a new value without changing its operands; the right-hand side is either
 * another offset or one scalar used for all four components.
 */
#pragma once
// An additive RGBA offset applied to a colour. Unlike a colour it may be negative or exceed 1, and its
// arithmetic never clamps.

template <class T>
struct ColorOffset {
    // Value-initialised, so a default offset of a numeric type is zero and adds nothing.
    T r{};
    T g{};
    T b{};
    T a{};

    constexpr ColorOffset() = default;
    constexpr ColorOffset(T r_, T g_, T b_, T a_) : r(r_), g(g_), b(b_), a(a_) {}

    // Exact comparison without a tolerance: float offsets that differ only by rounding are
    // unequal.
    constexpr bool operator==(const ColorOffset&) const = default;

    constexpr ColorOffset operator+(const ColorOffset& o) const {
        return {r + o.r, g + o.g, b + o.b, a + o.a};
    }
    constexpr ColorOffset operator-(const ColorOffset& o) const {
        return {r - o.r, g - o.g, b - o.b, a - o.a};
    }
    constexpr ColorOffset operator*(const ColorOffset& o) const {
        return {r * o.r, g * o.g, b * o.b, a * o.a};
    }
    constexpr ColorOffset operator/(const ColorOffset& o) const {
        return {r / o.r, g / o.g, b / o.b, a / o.a};
    }
    constexpr ColorOffset operator+(T s) const { return {r + s, g + s, b + s, a + s}; }
    constexpr ColorOffset operator-(T s) const { return {r - s, g - s, b - s, a - s}; }
    constexpr ColorOffset operator*(T s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr ColorOffset operator/(T s) const { return {r / s, g / s, b / s, a / s}; }
};
