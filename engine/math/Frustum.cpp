/*
 * Derives six planes from projection times view and sorts boxes against them. The planes face
 * outwards, so a positive distance means outside, and classify() relies on that sign and on the
 * planes set by the last setMatrices().
 */
#include "engine/math/Frustum.h"

#include <cmath>

namespace engine {

Frustum::Frustum(const Matrix4& projection, const Matrix4& view) {
    setMatrices(projection, view);
}

void Frustum::setMatrices(const Matrix4& projection, const Matrix4& view) {
    Matrix4 m;
    Matrix4::multiply(m.m, projection.m, view.m);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            matrix(c, r) = m(r, c);
        }
    }
    // A point is inside the left plane when clip x + w >= 0; summing the two rows gives that
    // expression, and negating it makes outside positive.
    const auto negatedSum = [&m](int first, int second) {
        return Plane(
            {-(m(first, 0) + m(second, 0)), -(m(first, 1) + m(second, 1)), -(m(first, 2) + m(second, 2))},
            -(m(first, 3) + m(second, 3)));
    };
    const auto difference = [&m](int first, int second) {
        return Plane({m(first, 0) - m(second, 0), m(first, 1) - m(second, 1), m(first, 2) - m(second, 2)},
                     m(first, 3) - m(second, 3));
    };
    planes[Left] = negatedSum(0, 3);
    planes[Right] = difference(0, 3);
    planes[Top] = difference(1, 3);
    planes[Bottom] = negatedSum(3, 1);
    planes[Near] = negatedSum(3, 2);
    planes[Far] = difference(2, 3);
    for (Plane& p : planes) {
        p.normalize();
    }
}

int Frustum::classify(const BoundingBox& box) const {
    const Vector3<float> center = (box.min + box.max) * 0.5F;
    const Vector3<float> extent = (box.max - box.min) * 0.5F;
    bool crossing = false;
    for (const Plane& p : planes) {
        const float s = p.d + Vector3<float>::dot(p.normal, center);
        // The box's half-extent along the normal, so its distances span s - r to s + r: s = 1 and
        // r = 2 give -1..3, which straddles the plane.
        const float r = (extent.x * std::fabs(p.normal.x) + extent.y * std::fabs(p.normal.y)) +
                        extent.z * std::fabs(p.normal.z);
        if (s - r > 0.0F) {
            return Outside;
        }
        // No early return here, since a later plane may still put the box wholly outside.
        if (s + r >= 0.0F) {
            crossing = true;
        }
    }
    return crossing ? Crossing : Inside;
}

}  // namespace engine
