/*
 * Inverts 3x3 matrices by cofactors and splits rotations into angles about three chosen axes.
 * determinant and inverse share one cofactor helper. The angle routine stands apart and handles
 * both three distinct axes and a repeated outer axis.
 */
#include "engine/math/Matrix3.h"

#include <cmath>

namespace engine {

namespace {

// The cofactor of element (r, c): the signed determinant of the 2x2 minor, read cyclically so that
// the sign comes out of the index order.
float cofactor(const Matrix3& a, int r, int c) {
    // For (0, 1) the rows are 1, 2 and the columns 2, 0, which already negates the plain minor.
    const int r1 = (r + 1) % 3;
    const int r2 = (r + 2) % 3;
    const int c1 = (c + 1) % 3;
    const int c2 = (c + 2) % 3;
    return a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
}

}  // namespace

float Matrix3::determinant() const {
    return ((*this)(0, 0) * cofactor(*this, 0, 0) + (*this)(0, 1) * cofactor(*this, 0, 1)) +
           (*this)(0, 2) * cofactor(*this, 0, 2);
}

Matrix3 Matrix3::inverse() const {
    const float invDet = 1.0F / determinant();
    Matrix3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The swapped indices transpose the cofactors into the adjugate.
            out(r, c) = cofactor(*this, c, r) * invDet;
        }
    }
    return out;
}

Vector3<float> matrixToEulerAngles(const Matrix3& r, int a0, int a1, int a2) {
    constexpr float kEpsilon = 1e-5F;
    const int odd = ((a0 + 1) % 3 == a1) ? 0 : 1;
    const int i = a0;
    // j is the second axis and k the one left over: (0, 2, 1) gives odd = 1, j = 2, k = 1.
    const int j = (a0 + 1 + odd) % 3;
    const int k = (a0 + 2 - odd) % 3;
    float r0 = 0.0F;
    float r1 = 0.0F;
    float r2 = 0.0F;
    if (a0 == a2) {
        const float s = std::sqrt(r(j, i) * r(j, i) + r(k, i) * r(k, i));
        r1 = std::atan2(s, r(i, i));
        if (s > kEpsilon) {
            r0 = std::atan2(r(j, i), r(k, i));
            r2 = std::atan2(r(i, j), -r(i, k));
        } else {
            r2 = (r(i, i) > 0.0F ? 1.0F : -1.0F) * std::atan2(-r(k, j), r(j, j));
        }
    } else {
        const float h = std::sqrt(r(i, i) * r(i, i) + r(i, j) * r(i, j));
        r1 = std::atan2(-r(i, k), h);
        if (h > kEpsilon) {
            r0 = std::atan2(r(j, k), r(k, k));
            r2 = std::atan2(r(i, j), r(i, i));
        } else {
            r2 = (r(i, k) > 0.0F ? 1.0F : -1.0F) * std::atan2(-r(k, j), r(j, j));
        }
    }
    // The formulas above fit an odd axis order; a cyclic one such as (0, 1, 2) needs the opposite
    // signs.
    if (odd == 0) {
        return {-r0, -r1, -r2};
    }
    return {r0, r1, r2};
}

}  // namespace engine
