/*
 * Holds four components with plain arithmetic in which w counts like the other three, so dot and
 * lengthSqrd include it.
 */
#pragma once
// A four-component vector, copied by value.

template <class T>
struct Vector4 {
    T x{};
    T y{};
    T z{};
    T w{};

    constexpr Vector4() = default;
    constexpr Vector4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

    constexpr bool operator==(const Vector4&) const = default;

    constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr Vector4 operator+(const Vector4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vector4 operator-(const Vector4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vector4 operator*(T s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vector4 operator/(T s) const { return {x / s, y / s, z / s, w / s}; }

    [[nodiscard]] static constexpr T dot(const Vector4& a, const Vector4& b) {
        // The parentheses fix the order of the float sum, from x to w.
        return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
    }
    // (1, 2, 2, 4) gives 25, the square of its length 5.
    [[nodiscard]] constexpr T lengthSqrd() const { return dot(*this, *this); }
};
