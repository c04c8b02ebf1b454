#pragma once
// The compact transform record of the entity system: 16 floats on a 16-byte boundary. A point p maps
// to R(rotation) (linear p) + position, where the linear part carries scale and shear.

#include "engine/math/Matrix3.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine::hydra {

struct alignas(16) Transform {
    Vector3<float> position;
    Vector4<float> rotation{0.0F, 0.0F, 0.0F, 1.0F};  // unit quaternion (x, y, z, w)
    Matrix3 linear;                                   // column by column

    constexpr bool operator==(const Transform&) const = default;

    [[nodiscard]] Vector3<float> transformPoint(const Vector3<float>& p) const;
    [[nodiscard]] Matrix4 toMatrix() const;

    // The exact inverse in the same form. A singular linear part gives infinities or NaN.
    void invert();
    // Becomes the transform that applies `first` and then the old value of this one.
    void compose(const Transform& first);
    // Linear blend of position and linear part; normalised linear blend of the rotation along the
    // shorter arc.
    [[nodiscard]] static Transform lerp(const Transform& a, const Transform& b, float t);

    // Angles (x, y, z) in radians with R = Rx(x) Ry(y) Rz(z); the linear part is ignored.
    [[nodiscard]] Vector3<float> getEulerAngles() const;
    // Replaces the rotation only.
    void setEulerAngles(const Vector3<float>& angles);
};

static_assert(sizeof(Transform) == 16 * sizeof(float));

}  // namespace engine::hydra
