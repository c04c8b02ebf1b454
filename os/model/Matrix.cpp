#include "os/model/Matrix.h"

#include <cmath>
#include <cstddef>

namespace os::model {

Matrix4x4 identityMatrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix4x4 multiply(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 result{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a[row * 4 + k] * b[k * 4 + column];
            }
            result[row * 4 + column] = sum;
        }
    }
    return result;
}

Matrix4x4 invertAffine(const Matrix4x4& m) {
    // The upper 3x3 by its adjugate (in double, so that the round trip stays close), then the
    // translation row as -t * inverse.
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[4], e = m[5], f = m[6];
    const double g = m[8], h = m[9], i = m[10];
    const double determinant = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-30) {
        return identityMatrix();
    }
    const double s = 1.0 / determinant;
    const double inverse[9] = {(e * i - f * h) * s, (c * h - b * i) * s, (b * f - c * e) * s,
                               (f * g - d * i) * s, (a * i - c * g) * s, (c * d - a * f) * s,
                               (d * h - e * g) * s, (b * g - a * h) * s, (a * e - b * d) * s};
    Matrix4x4 result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            result[row * 4 + column] = static_cast<float>(inverse[row * 3 + column]);
        }
    }
    for (int column = 0; column < 3; ++column) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            sum -= static_cast<double>(m[12 + k]) * inverse[k * 3 + column];
        }
        result[12 + column] = static_cast<float>(sum);
    }
    result[15] = 1;
    return result;
}

Matrix3x4 transposed3x4(const Matrix4x4& m) {
    Matrix3x4 result{};
    for (int row = 0; row < 3; ++row) {
        for (int k = 0; k < 4; ++k) {
            result[row * 4 + k] = m[k * 4 + row];
        }
    }
    return result;
}

std::vector<Matrix3x4> newMatrix3x4Buffer(int count) {
    return std::vector<Matrix3x4>(static_cast<std::size_t>(count > 0 ? count : 0),
                                  transposed3x4(identityMatrix()));
}

std::vector<Matrix4x4> newMatrix4x4Buffer(int count) {
    return std::vector<Matrix4x4>(static_cast<std::size_t>(count > 0 ? count : 0), identityMatrix());
}

}  // namespace os::model
