/*
 * Arithmetic here works component by component; dot, cross and the lengths are what mix
 * components. Compound operators assign the result of the matching binary one, and normalized
 * builds on length, which builds on lengthSqrd.
 */
#pragma once
// A three-component vector, copied by value.

#include <cmath>

template <class T>
struct Vector3 {
    T x{};
    T y{};
    T z{};

    constexpr Vector3() = default;
    constexpr Vector3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    constexpr bool operator==(const Vector3&) const = default;

    // Index 0 is x, 1 is y, and every other value selects z; the reference lets callers write
    // through it.
    constexpr T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator*(const Vector3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr Vector3 operator/(const Vector3& o) const { return {x / o.x, y / o.y, z / o.z}; }
    constexpr Vector3 operator*(T s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(T s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
    constexpr Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
    constexpr Vector3& operator*=(T s) { return *this = *this * s; }
    constexpr Vector3& operator/=(T s) { return *this = *this / s; }

    [[nodiscard]] static constexpr T dot(const Vector3& a, const Vector3& b) {
        // The grouping fixes the order of the float sum, x and y before z.
        return (a.x * b.x + a.y * b.y) + a.z * b.z;
    }
    [[nodiscard]] static constexpr Vector3 cross(const Vector3& a, const Vector3& b) {
        // The x axis (1, 0, 0) crossed with the y axis (0, 1, 0) gives (0, 0, 1); swapping the
        // operands flips the sign.
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    [[nodiscard]] constexpr T lengthSqrd() const { return (x * x + y * y) + z * z; }
    [[nodiscard]] T length() const { return static_cast<T>(std::sqrt(lengthSqrd())); }

    // A length of exactly 0 gives the zero vector; no epsilon, so tiny vectors still normalise.
    [[nodiscard]] Vector3 normalized() const {
        const T len = length();
        if (len == T(0)) {
            return {};
        }
        const T factor = T(1) / len;
        // For (3, 0, 4) the length is 5 and the factor 0.2, giving about (0.6, 0, 0.8).
        return {x * factor, y * factor, z * factor};
    }
    void normalize() { *this = normalized(); }
};
