/*
 * Computes the perspective matrix afresh from the current settings on each call and accepts it
 * only if it is finite and invertible. The matrix and the problem message come from that same
 * test, so they agree while the settings and screen size stay unchanged.
 */
#include "engine/hydra/PerspectiveCameraComponent.h"

#include <cmath>

#include "engine/hydra/CameraMatrix.h"
#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::PerspectiveCameraComponent, engine::hydra::CameraComponent,
              "engine::hydra::PerspectiveCameraComponent")
KR_CLASS_METADATA(engine::hydra::PerspectiveCameraComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::PerspectiveCameraComponent>(true))

namespace engine::hydra {

namespace {
// pi / 360: half the field of view in radians.
constexpr float kHalfDegreeInRadians = 0.00872665F;
}  // namespace

PerspectiveCameraComponent::PerspectiveCameraComponent() : CameraComponent(kDefaultNear, kDefaultFar) {}

PerspectiveCameraComponent::~PerspectiveCameraComponent() = default;

float PerspectiveCameraComponent::getAspectRatio() const {
    if (m_aspect_ratio) {
        return *m_aspect_ratio;
    }
    const Vector2<float> screen = getScreenSize();
    // A result of 0 makes the width in projection() zero, so out[0] is not finite and the
    // projection is refused.
    return screen.y != 0.0F ? screen.x / screen.y : 0.0F;
}

bool PerspectiveCameraComponent::projection(float* out) const {
    const float n = getNear();
    const float f = getFar();
    const float t = std::tan(m_field_of_view * kHalfDegreeInRadians);
    const float a = getAspectRatio();
    // Height of the view at the near plane: near 10 and 45 degrees give about 8.28, so out[5] is
    // about 2.41. A near of 0 makes that 0 / 0, which fails the check.
    const float h = 2.0F * n * t;
    const float w = a * h;
    for (int k = 0; k < 16; ++k) {
        out[k] = 0.0F;
    }
    out[0] = 2.0F * n / w;
    out[5] = 2.0F * n / h;
    out[10] = -(n + f) / (f - n);
    // Clip w becomes -z, the distance in front of the eye. With planes 10 and 1000, z -10 gives
    // depth -1 and z -1000 gives +1.
    out[11] = -1.0F;
    out[14] = -2.0F * n * f / (f - n);
    float inverse[16];
    return camera_matrix::isFinite(out) && camera_matrix::invert(inverse, out);
}

void PerspectiveCameraComponent::computeProjection(float* out) const {
    if (!projection(out)) {
        camera_matrix::setIdentity(out);
    }
}

const char* PerspectiveCameraComponent::projectionProblem() const {
    float m[16];
    return projection(m)
               ? nullptr
               : "its field of view, aspect ratio and clipping planes give no perspective projection";
}

}  // namespace engine::hydra
