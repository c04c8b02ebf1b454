#pragma once
// A 3D axis-aligned box by its min and max corners. min <= max per axis is expected, not enforced.

#include <optional>

#include "engine/math/Matrix4.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace engine {

struct BoundingBox {
    Vector3<float> min;
    Vector3<float> max;

    constexpr BoundingBox() = default;
    constexpr BoundingBox(const Vector3<float>& min_, const Vector3<float>& max_) : min(min_), max(max_) {}
    [[nodiscard]] static constexpr BoundingBox fromSizeAndCenter(const Vector3<float>& size,
                                                                 const Vector3<float>& center) {
        return {center - size * 0.5F, center + size * 0.5F};
    }

    constexpr bool operator==(const BoundingBox&) const = default;

    // Replaces the box by the axis-aligned box of its image under an affine matrix.
    void transform(const Matrix4& matrix);
    [[nodiscard]] BoundingBox transformed(const Matrix4& matrix) const;

    // The slab test. On a hit returns the entry point origin + direction tNear and writes tNear (at
    // least 0: a ray starting inside enters at its origin) and tFar. tNear is set to 0 on a miss too;
    // tFar only on a hit. Direction components below 2^-23 in magnitude are tested as parallel slabs,
    // where a ray lying in a face plane counts as inside. `inverseDirection` saves the divisions when
    // the caller tests many boxes with one ray.
    [[nodiscard]] std::optional<Vector3<float>> intersectRay(
        const Ray& ray, float* tNear = nullptr, float* tFar = nullptr,
        const Vector3<float>* inverseDirection = nullptr) const;
};

}  // namespace engine
