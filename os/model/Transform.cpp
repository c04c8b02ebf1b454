#include "os/model/Transform.h"

#include <cstddef>

namespace os::model {

namespace {

using Matrix3 = std::array<float, 9>;

Matrix3 product(const Matrix3& a, const Matrix3& b) {
    Matrix3 result{};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            result[row * 3 + column] =
                a[row * 3] * b[column] + a[row * 3 + 1] * b[3 + column] + a[row * 3 + 2] * b[6 + column];
        }
    }
    return result;
}

Matrix3 transposed(const Matrix3& m) {
    return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

std::array<float, 3> apply(const Matrix3& m, const std::array<float, 3>& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

std::array<float, 4> hamilton(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return {a[3] * b[0] + b[3] * a[0] + (a[1] * b[2] - a[2] * b[1]),
            a[3] * b[1] + b[3] * a[1] + (a[2] * b[0] - a[0] * b[2]),
            a[3] * b[2] + b[3] * a[2] + (a[0] * b[1] - a[1] * b[0]),
            a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2])};
}

}  // namespace

std::array<float, 9> rotationMatrix(const std::array<float, 4>& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
            2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
}

Matrix4x4 Transform::toMatrix() const {
    const Matrix3 linear = product(rotationMatrix(orientation), scale_shear);
    Matrix4x4 result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            result[row * 4 + column] = linear[column * 3 + row];
        }
    }
    result[12] = position[0];
    result[13] = position[1];
    result[14] = position[2];
    result[15] = 1;
    return result;
}

void Transform::preMultiplyBy(const Transform& parent) {
    *this = multiply(parent, *this);
}

Transform multiply(const Transform& a, const Transform& b) {
    // a(b(p)) = pa + Ra Sa (pb + Rb Sb p): the orientation is Ra Rb, so the scale-shear that remains
    // is Rb^T Sa Rb Sb.
    Transform result;
    result.flags = a.flags | b.flags;
    const Matrix3 ra = rotationMatrix(a.orientation);
    const std::array<float, 3> moved = apply(product(ra, a.scale_shear), b.position);
    result.position = {a.position[0] + moved[0], a.position[1] + moved[1], a.position[2] + moved[2]};
    result.orientation = hamilton(a.orientation, b.orientation);
    const Matrix3 rb = rotationMatrix(b.orientation);
    result.scale_shear = product(product(transposed(rb), a.scale_shear), product(rb, b.scale_shear));
    return result;
}

}  // namespace os::model
