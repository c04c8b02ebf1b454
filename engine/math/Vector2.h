#pragma once
// A two-component vector, copied by value. The integer instance follows the float formulas in
// integer arithmetic: its length is the integer part of the float length, and normalising keeps only
// vectors of integer length 1.

#include <cmath>
#include <type_traits>

template <class T>
struct Vector2 {
    T x{};
    T y{};

    constexpr Vector2() = default;
    constexpr Vector2(T x_, T y_) : x(x_), y(y_) {}

    constexpr bool operator==(const Vector2&) const = default;

    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(const Vector2& o) const { return {x * o.x, y * o.y}; }
    constexpr Vector2 operator/(const Vector2& o) const { return {x / o.x, y / o.y}; }
    constexpr Vector2 operator*(T s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(T s) const { return {x / s, y / s}; }
    constexpr Vector2& operator+=(const Vector2& o) { return *this = *this + o; }
    constexpr Vector2& operator-=(const Vector2& o) { return *this = *this - o; }
    constexpr Vector2& operator*=(T s) { return *this = *this * s; }
    constexpr Vector2& operator/=(T s) { return *this = *this / s; }

    [[nodiscard]] static constexpr T dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    [[nodiscard]] constexpr T lengthSqrd() const { return x * x + y * y; }
    [[nodiscard]] T length() const { return static_cast<T>(std::sqrt(static_cast<float>(lengthSqrd()))); }

    // A zero length gives the zero vector; otherwise each field is multiplied by 1/length.
    [[nodiscard]] Vector2 normalized() const {
        const T len = length();
        if (len == T(0)) {
            return {};
        }
        const T factor = T(1) / len;
        return {x * factor, y * factor};
    }
    void normalize() { *this = normalized(); }

    // Rotation by `angle` radians counter-clockwise; the integer instance turns by whole radians.
    [[nodiscard]] Vector2 rotated(float angle) const {
        if constexpr (std::is_integral_v<T>) {
            angle = std::trunc(angle);
        }
        const float s = std::sin(angle);
        const float c = std::cos(angle);
        const float fx = static_cast<float>(x);
        const float fy = static_cast<float>(y);
        return {static_cast<T>(fx * c - fy * s), static_cast<T>(fx * s + fy * c)};
    }
};
