/*
 * Carries 3D boxes through affine matrices and intersects them with rays, one axis at a time in
 * both cases. transformed() runs transform() on a copy, while intersectRay() narrows one range of
 * ray parameters over the three axes and returns the point at its near end.
 */
#include "engine/math/BoundingBox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace engine {

void BoundingBox::transform(const Matrix4& matrix) {
    Vector3<float> newMin;
    Vector3<float> newMax;
    for (int i = 0; i < 3; ++i) {
        // Both bounds start at the translation; each entry then adds its smaller product to the
        // minimum and its larger to the maximum. An entry of -2 over 1..3 gives a = -2 and b = -6,
        // so newMin takes -6 and newMax -2.
        newMin[i] = matrix(i, 3);
        newMax[i] = matrix(i, 3);
        for (int j = 0; j < 3; ++j) {
            const float a = matrix(i, j) * min[j];
            const float b = matrix(i, j) * max[j];
            if (a >= b) {
                newMin[i] += b;
                newMax[i] += a;
            } else {
                newMin[i] += a;
                newMax[i] += b;
            }
        }
    }
    // Stored only now, because each row reads all of the old min and max.
    min = newMin;
    max = newMax;
}

BoundingBox BoundingBox::transformed(const Matrix4& matrix) const {
    BoundingBox box = *this;
    box.transform(matrix);
    return box;
}

std::optional<Vector3<float>> BoundingBox::intersectRay(const Ray& ray, float* tNear, float* tFar,
                                                        const Vector3<float>* inverseDirection) const {
    const Vector3<float>& origin = ray.origin;
    const Vector3<float>& dir = ray.direction;
    const Vector3<float> inv = inverseDirection != nullptr
                                   ? *inverseDirection
                                   : Vector3<float>(1.0F / dir.x, 1.0F / dir.y, 1.0F / dir.z);
    if (tNear != nullptr) {
        *tNear = 0.0F;
    }
    // Starting at 0 rejects a box behind the ray, whose tMax turns negative.
    float tMin = 0.0F;
    float tMax = FLT_MAX;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(dir[i]) < 0x1p-23F) {
            if (origin[i] < min[i] || origin[i] > max[i]) {
                return std::nullopt;
            }
        } else {
            const float t1 = (min[i] - origin[i]) * inv[i];
            const float t2 = (max[i] - origin[i]) * inv[i];
            tMax = std::min(tMax, std::max(t1, t2));
            tMin = std::max(tMin, std::min(t1, t2));
            if (tMin > tMax) {
                return std::nullopt;
            }
        }
    }
    if (tNear != nullptr) {
        *tNear = tMin;
    }
    if (tFar != nullptr) {
        *tFar = tMax;
    }
    return origin + dir * tMin;
}

}  // namespace engine
