#include "engine/math/Matrix4.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "engine/core/dbg/Print.h"

namespace engine {

namespace {

// A rotation in the plane of axes i and j, from i towards j. About x: (1, 2); about y: (2, 0); about
// z: (0, 1).
Matrix4 planeRotation(int i, int j, float radians) {
    const auto s = static_cast<float>(std::sin(static_cast<double>(radians)));
    const auto c = static_cast<float>(std::cos(static_cast<double>(radians)));
    Matrix4 m;
    m(i, i) = c;
    m(i, j) = -s;
    m(j, i) = s;
    m(j, j) = c;
    return m;
}

// The determinant of the 3x3 minor of `m` without row `skipRow` and column `skipColumn`.
float minorDeterminant(const float* m, int skipRow, int skipColumn) {
    int rows[3];
    int columns[3];
    for (int i = 0, r = 0, c = 0; i < 4; ++i) {
        if (i != skipRow) {
            rows[r++] = i;
        }
        if (i != skipColumn) {
            columns[c++] = i;
        }
    }
    const auto at = [&](int r, int c) { return m[4 * rows[r] + columns[c]]; };
    return (at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
            at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0))) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

}  // namespace

Matrix4 Matrix4::rotationX(float radians) {
    return planeRotation(1, 2, radians);
}

Matrix4 Matrix4::rotationY(float radians) {
    return planeRotation(2, 0, radians);
}

Matrix4 Matrix4::rotationZ(float radians) {
    return planeRotation(0, 1, radians);
}

void Matrix4::multiply(float* out, const float* a, const float* b) {
    // Computed aside so that out may alias either input.
    float result[16];
    for (std::size_t i = 0; i < 4; ++i) {
        const float* row = a + 4 * i;
        for (std::size_t j = 0; j < 4; ++j) {
            result[4 * i + j] =
                ((row[0] * b[j] + row[1] * b[4 + j]) + row[2] * b[8 + j]) + row[3] * b[12 + j];
        }
    }
    for (int k = 0; k < 16; ++k) {
        out[k] = result[k];
    }
}

void Matrix4::transform(float* out, const float* matrix, const float* v) {
    float result[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const float* row = matrix + 4 * i;
        result[i] = ((row[0] * v[0] + row[1] * v[1]) + row[2] * v[2]) + row[3] * v[3];
    }
    for (int k = 0; k < 4; ++k) {
        out[k] = result[k];
    }
}

Vector3<float> Matrix4::transformPoint(const float* matrix, const Vector3<float>& p) {
    Vector3<float> out;
    for (int i = 0; i < 3; ++i) {
        const float* row = matrix + static_cast<std::size_t>(4 * i);
        out[i] = ((row[0] * p.x + row[1] * p.y) + row[2] * p.z) + row[3];
    }
    return out;
}

bool Matrix4::invert(float* matrix) {
    return invert(matrix, matrix);
}

bool Matrix4::invert(float* out, const float* in) {
    float cofactor[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const float minor = minorDeterminant(in, r, c);
            cofactor[4 * r + c] = ((r + c) % 2 == 0) ? minor : -minor;
        }
    }
    const float det =
        ((in[0] * cofactor[0] + in[1] * cofactor[1]) + in[2] * cofactor[2]) + in[3] * cofactor[3];
    const float invDet = 1.0F / det;
    // A determinant that is 0, not finite, or too small for its reciprocal would fill the matrix with
    // infinities and NaN; callers keep using the matrix, so it is better left as it was.
    if (det == 0.0F || !std::isfinite(det) || !std::isfinite(invDet)) {
        dbg::print("Error: Trying to inverse matrix with determinant 0\n");
        return false;
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[4 * r + c] = cofactor[4 * c + r] * invDet;
        }
    }
    return true;
}

Vector3<float> matrixScale(const Matrix4& matrix) {
    const float* e = matrix.m;
    return {std::sqrt((e[0] * e[0] + e[4] * e[4]) + e[8] * e[8]),
            std::sqrt((e[1] * e[1] + e[5] * e[5]) + e[9] * e[9]),
            std::sqrt((e[2] * e[2] + e[6] * e[6]) + e[10] * e[10])};
}

Vector3<float> eulerAnglesFromMatrix(const Matrix4& matrix) {
    const float* m = matrix.m;
    const Vector3<float> scale = matrixScale(matrix);
    const float sx = scale.x;
    const float sy = scale.y;
    const float sz = scale.z;
    if (sx == 0.0F || sy == 0.0F || sz == 0.0F) {
        return {};
    }
    // The sine of y with the scale divided out, clamped so that asin never leaves its domain. The
    // quarter turns are found on this ratio, not on the raw element, which equals the scale there.
    const float sinY = std::fmin(std::fmax(m[2] / sz, -1.0F), 1.0F);
    if (sinY == 1.0F || sinY == -1.0F) {
        // Gimbal lock: only x + z (y = pi/2) or z - x (y = -pi/2) is determined; it goes into z.
        const float sign = sinY > 0.0F ? 1.0F : -1.0F;
        const float z = -sign * std::atan2(-(m[9] / sy), m[5] / sy);
        return {0.0F, sign * std::numbers::pi_v<float> * 0.5F, z};
    }
    const auto y = static_cast<float>(std::asin(static_cast<double>(sinY)));
    const double cy = std::cos(static_cast<double>(y));
    const auto x = static_cast<float>(std::atan2(-(m[6] / sz) / cy, (m[10] / sz) / cy));
    const auto z = static_cast<float>(std::atan2(-(m[1] / sy) / cy, (m[0] / sx) / cy));
    return {x, y, z};
}

}  // namespace engine
