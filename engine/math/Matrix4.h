#pragma once
// 4x4 matrices of 16 floats in row-major order: element (r, c) is number 4r + c. Points are column
// vectors multiplied on the right (p' = M p), so an affine matrix keeps its translation in elements 3,
// 7 and 11 and has the last row (0, 0, 0, 1).
//
// The routines work on plain arrays so that callers can hand in any 16-float storage; none of them
// allocates. Sums run left to right, ((x0 + x1) + x2) + x3, as scripts compare exact results.

#include "engine/math/Vector3.h"

namespace engine {

struct Matrix4 {
    float m[16] = {1.0F, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F,
                   0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F};

    [[nodiscard]] static constexpr Matrix4 identity() { return {}; }
    [[nodiscard]] static constexpr Matrix4 translation(float x, float y, float z) {
        return {{1.0F, 0.0F, 0.0F, x, 0.0F, 1.0F, 0.0F, y, 0.0F, 0.0F, 1.0F, z, 0.0F, 0.0F, 0.0F, 1.0F}};
    }
    [[nodiscard]] static constexpr Matrix4 scaling(float x, float y, float z) {
        return {{x, 0.0F, 0.0F, 0.0F, 0.0F, y, 0.0F, 0.0F, 0.0F, 0.0F, z, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F}};
    }
    // Rotations by `radians` about one axis, counter-clockwise when the axis points at the viewer. Sine
    // and cosine are computed in double precision and rounded to float, so every caller gets the same
    // matrix for the same angle.
    [[nodiscard]] static Matrix4 rotationX(float radians);
    [[nodiscard]] static Matrix4 rotationY(float radians);
    [[nodiscard]] static Matrix4 rotationZ(float radians);

    constexpr bool operator==(const Matrix4&) const = default;

    [[nodiscard]] constexpr float& operator()(int row, int column) { return m[4 * row + column]; }
    [[nodiscard]] constexpr float operator()(int row, int column) const { return m[4 * row + column]; }
    [[nodiscard]] constexpr float* data() { return m; }
    [[nodiscard]] constexpr const float* data() const { return m; }

    // out = a b. out may be a or b.
    static void multiply(float* out, const float* a, const float* b);
    // out = M v for a four-component v; out may be v.
    static void transform(float* out, const float* matrix, const float* v);
    // The first three rows applied to (p, 1), without perspective division.
    [[nodiscard]] static Vector3<float> transformPoint(const float* matrix, const Vector3<float>& p);
    // Inverts in place by cofactors. A singular matrix (determinant exactly 0, or one whose
    // reciprocal is not finite) is left unchanged, reported through dbg::print, and gives false.
    [[nodiscard]] static bool invert(float* matrix);
    // The same into `out`, which may be `in`; on failure `out` is left unchanged.
    [[nodiscard]] static bool invert(float* out, const float* in);

    [[nodiscard]] Matrix4 operator*(const Matrix4& other) const {
        Matrix4 out;
        multiply(out.m, m, other.m);
        return out;
    }
    [[nodiscard]] bool invert() { return invert(m); }
};

// (length of column 0, of column 1, of column 2) of the upper 3x3.
[[nodiscard]] Vector3<float> matrixScale(const Matrix4& matrix);

// The angles (x, y, z) in radians of the rotation Rx(x) Ry(y) Rz(z) of an affine matrix, after the
// scale of each column has been divided out. A matrix with a zero-length column gives (0, 0, 0). At
// a quarter turn about y (y = ±pi/2) only x + z (or z - x) is determined; x is then 0.
[[nodiscard]] Vector3<float> eulerAnglesFromMatrix(const Matrix4& matrix);

}  // namespace engine
