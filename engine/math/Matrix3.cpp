#include "engine/math/Matrix3.h"

#include <cmath>

namespace engine {

Matrix3 Matrix3::operator*(const Matrix3& other) const {
    Matrix3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out(r, c) =
                ((*this)(r, 0) * other(0, c) + (*this)(r, 1) * other(1, c)) + (*this)(r, 2) * other(2, c);
        }
    }
    return out;
}

Vector3<float> Matrix3::operator*(const Vector3<float>& v) const {
    Vector3<float> out;
    for (int r = 0; r < 3; ++r) {
        out[r] = ((*this)(r, 0) * v.x + (*this)(r, 1) * v.y) + (*this)(r, 2) * v.z;
    }
    return out;
}

Matrix3 Matrix3::transposed() const {
    Matrix3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out(r, c) = (*this)(c, r);
        }
    }
    return out;
}

namespace {

// The cofactor of element (r, c): the signed determinant of the 2x2 minor, read cyclically so that
// the sign comes out of the index order.
float cofactor(const Matrix3& a, int r, int c) {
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
            out(r, c) = cofactor(*this, c, r) * invDet;
        }
    }
    return out;
}

Matrix3 quaternionToMatrix3(const Vector4<float>& q) {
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

Vector3<float> matrixToEulerAngles(const Matrix3& r, int a0, int a1, int a2) {
    constexpr float kEpsilon = 1e-5F;
    const int odd = ((a0 + 1) % 3 == a1) ? 0 : 1;
    const int i = a0;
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
    if (odd == 0) {
        return {-r0, -r1, -r2};
    }
    return {r0, r1, r2};
}

Vector4<float> quaternionMultiply(const Vector4<float>& a, const Vector4<float>& b) {
    return {
        ((a.w * b.x + a.x * b.w) + a.y * b.z) - a.z * b.y, ((a.w * b.y - a.x * b.z) + a.y * b.w) + a.z * b.x,
        ((a.w * b.z + a.x * b.y) - a.y * b.x) + a.z * b.w, ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z};
}

}  // namespace engine
