#pragma once
// A bone's transform: position, orientation (a unit quaternion x, y, z, w) and a 3x3 scale-shear
// matrix (row after row). Applied to a point p (as a column): position + R(orientation) * S * p. The
// flags say which parts differ from the identity, so that composing can skip the rest.

#include <array>
#include <cstdint>

#include "os/model/Matrix.h"

namespace os::model {

struct Transform {
    enum Flags : std::uint32_t {
        HasPosition = 1,
        HasOrientation = 2,
        HasScaleShear = 4,
    };

    std::uint32_t flags = 0;
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 4> orientation{0, 0, 0, 1};
    std::array<float, 9> scale_shear{1, 0, 0, 0, 1, 0, 0, 0, 1};

    [[nodiscard]] static Transform identity() { return {}; }
    void setIdentity() { *this = Transform{}; }

    // The row-vector matrix of the transform (Matrix.h): p * M is the transformed point.
    [[nodiscard]] Matrix4x4 toMatrix() const;
    // this = parent * this: this transform, then the parent's.
    void preMultiplyBy(const Transform& parent);
};

// The transform that applies b, then a (a parent's transform times its child's).
[[nodiscard]] Transform multiply(const Transform& a, const Transform& b);

// The quaternion's 3x3 rotation matrix, row after row, for column vectors.
[[nodiscard]] std::array<float, 9> rotationMatrix(const std::array<float, 4>& q);

}  // namespace os::model
