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

    // These three and the quaternion functions are inline: transforms compose with them in hot paths.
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

inline Matrix3 Matrix3::operator*(const Matrix3& other) const {
    Matrix3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out(r, c) =
                ((*this)(r, 0) * other(0, c) + (*this)(r, 1) * other(1, c)) + (*this)(r, 2) * other(2, c);
        }
    }
    return out;
}

inline Vector3<float> Matrix3::operator*(const Vector3<float>& v) const {
    Vector3<float> out;
    for (int r = 0; r < 3; ++r) {
        out[r] = ((*this)(r, 0) * v.x + (*this)(r, 1) * v.y) + (*this)(r, 2) * v.z;
    }
    return out;
}

inline Matrix3 Matrix3::transposed() const {
    Matrix3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out(r, c) = (*this)(c, r);
        }
    }
    return out;
}

inline Matrix3 quaternionToMatrix3(const Vector4<float>& q) {
    const float x2 = 2.0F * q.x;
    const float y2 = 2.0F * q.y;
    const float z2 = 2.0F * q.z;
    Matrix3 out;
    float* m = out.m;
    m[0] = 1.0F - (q.y * y2 + q.z * z2);
    m[1] = q.x * y2 + q.w * z2;
    m[2] = q.x * z2 - q.w * y2;
    m[3] = q.x * y2 - q.w * z2;
    m[4] = 1.0F - (q.x * x2 + q.z * z2);
    m[5] = q.y * z2 + q.w * x2;
    m[6] = q.x * z2 + q.w * y2;
    m[7] = q.y * z2 - q.w * x2;
    m[8] = 1.0F - (q.x * x2 + q.y * y2);
    return out;
}

inline Vector4<float> quaternionMultiply(const Vector4<float>& a, const Vector4<float>& b) {
    return {
        ((a.w * b.x + a.x * b.w) + a.y * b.z) - a.z * b.y, ((a.w * b.y - a.x * b.z) + a.y * b.w) + a.z * b.x,
        ((a.w * b.z + a.x * b.y) - a.y * b.x) + a.z * b.w, ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z};
}

}  // namespace engine
