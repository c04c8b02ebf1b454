#pragma once
// 3x3 matrices of 9 floats stored column by column: element (r, c) is number 3c + r, so a pure scale
// occupies numbers 0, 4 and 8. Used for rotations and for the linear part of transforms. Sums run
// left to right, as in engine::Matrix4.

#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

struct Matrix3 {
    float m[9] = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};

    [[nodiscard]] static constexpr Matrix3 identity() { return {}; }

    constexpr bool operator==(const Matrix3&) const = default;

    [[nodiscard]] constexpr float& operator()(int row, int column) { return m[3 * column + row]; }
    [[nodiscard]] constexpr float operator()(int row, int column) const { return m[3 * column + row]; }

    [[nodiscard]] Matrix3 operator*(const Matrix3& other) const;
    [[nodiscard]] Vector3<float> operator*(const Vector3<float>& v) const;
    [[nodiscard]] Matrix3 transposed() const;
    [[nodiscard]] float determinant() const;
    // The adjugate times 1/determinant; a singular matrix gives infinities or NaN.
    [[nodiscard]] Matrix3 inverse() const;
};

// The rotation matrix of a unit quaternion (x, y, z, w), w the scalar part.
[[nodiscard]] Matrix3 quaternionToMatrix3(const Vector4<float>& q);

// Euler angles of a rotation matrix about the axes a0, a1, a2 (each 0, 1 or 2 for x, y, z). For
// (0, 1, 2) the result (x, y, z) satisfies R = Rx(x) Ry(y) Rz(z); at y = ±pi/2 the x angle is 0.
[[nodiscard]] Vector3<float> matrixToEulerAngles(const Matrix3& r, int a0, int a1, int a2);

// The Hamilton product a b: the rotation b followed by a.
[[nodiscard]] Vector4<float> quaternionMultiply(const Vector4<float>& a, const Vector4<float>& b);

}  // namespace engine
