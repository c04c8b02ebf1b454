#pragma once
// The view volume of a camera as six planes whose normals point out of the volume: a point p is inside
// when dot(normal, p) + d <= 0 for every plane.

#include "engine/math/BoundingBox.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Plane.h"

namespace engine {

struct Frustum {
    enum PlaneIndex : int { Left = 0, Right, Top, Bottom, Near, Far };
    enum Classification : int { Outside = 0, Inside = 1, Crossing = 2 };

    Matrix4 matrix;  // (projection view) transposed, the product the planes were taken from
    Plane planes[6];

    Frustum() = default;
    // `projection` and `view` as the camera gives them; the planes are those of their product.
    Frustum(const Matrix4& projection, const Matrix4& view);

    void setMatrices(const Matrix4& projection, const Matrix4& view);

    // A box that touches a plane from either side counts as crossing it.
    [[nodiscard]] int classify(const BoundingBox& box) const;
};

}  // namespace engine
