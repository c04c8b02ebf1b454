#include "engine/hydra/Transform.h"

#include <cmath>

namespace engine::hydra {

namespace {

Vector4<float> normalizedQuaternion(const Vector4<float>& q) {
    return q * (1.0F / std::sqrt(q.lengthSqrd()));
}

// s times the identity.
bool isUniformScale(const Matrix3& m) {
    return m.m[1] == 0.0F && m.m[2] == 0.0F && m.m[3] == 0.0F && m.m[5] == 0.0F && m.m[6] == 0.0F &&
           m.m[7] == 0.0F && m.m[0] == m.m[4] && m.m[0] == m.m[8];
}

}  // namespace

Vector3<float> Transform::transformPoint(const Vector3<float>& p) const {
    return quaternionToMatrix3(rotation) * (linear * p) + position;
}

Matrix4 Transform::toMatrix() const {
    const Matrix3 upper = quaternionToMatrix3(rotation) * linear;
    Matrix4 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out(r, c) = upper(r, c);
        }
        out(r, 3) = position[r];
    }
    return out;
}

void Transform::invert() {
    const Matrix3 r = quaternionToMatrix3(rotation);
    rotation = {-rotation.x, -rotation.y, -rotation.z, rotation.w};
    // R' S' must equal S^-1 R^T with R' = R^T, hence S' = R S^-1 R^T.
    linear = (r * linear.inverse()) * r.transposed();
    position = -((quaternionToMatrix3(rotation) * linear) * position);
}

void Transform::compose(const Transform& first) {
    // Placed before rotation is overwritten: the old R and S of this transform apply to first's position.
    position = quaternionToMatrix3(rotation) * (linear * first.position) + position;
    rotation = quaternionMultiply(rotation, first.rotation);
    // R(qT qU) = R(qT) R(qU), so S' = R(qU)^T S_T R(qU) S_U keeps shear exact. A uniform S_T, the
    // common case, commutes with every rotation: S' = s S_U, exactly.
    if (isUniformScale(linear)) {
        const float s = linear.m[0];
        for (int k = 0; k < 9; ++k) {
            linear.m[k] = s * first.linear.m[k];
        }
        return;
    }
    const Matrix3 rFirst = quaternionToMatrix3(first.rotation);
    linear = ((rFirst.transposed() * linear) * rFirst) * first.linear;
}

Transform Transform::lerp(const Transform& a, const Transform& b, float t) {
    const float s = 1.0F - t;
    Transform out;
    out.position = b.position * t + a.position * s;
    for (int k = 0; k < 9; ++k) {
        out.linear.m[k] = t * b.linear.m[k] + s * a.linear.m[k];
    }
    const float u = Vector4<float>::dot(a.rotation, b.rotation) >= 0.0F ? t : -t;
    out.rotation = normalizedQuaternion(a.rotation * s + b.rotation * u);
    return out;
}

Vector3<float> Transform::getEulerAngles() const {
    return matrixToEulerAngles(quaternionToMatrix3(rotation), 0, 1, 2);
}

void Transform::setEulerAngles(const Vector3<float>& angles) {
    const float hx = angles.x * 0.5F;
    const float hy = angles.y * 0.5F;
    const float hz = angles.z * 0.5F;
    const Vector4<float> qx{std::sin(hx), 0.0F, 0.0F, std::cos(hx)};
    const Vector4<float> qy{0.0F, std::sin(hy), 0.0F, std::cos(hy)};
    const Vector4<float> qz{0.0F, 0.0F, std::sin(hz), std::cos(hz)};
    rotation = normalizedQuaternion(quaternionMultiply(quaternionMultiply(qx, qy), qz));
}

}  // namespace engine::hydra
