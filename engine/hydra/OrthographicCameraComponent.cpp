/*
 * Builds and checks the orthographic matrix in one private step that both public methods share: on
 * failure computeProjection hands out the identity instead, while projectionProblem returns a
 * message. Nothing is cached, so a changed setting counts from the next call.
 */
#include "engine/hydra/OrthographicCameraComponent.h"

#include "engine/hydra/CameraMatrix.h"
#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::OrthographicCameraComponent, engine::hydra::CameraComponent,
              "engine::hydra::OrthographicCameraComponent")
KR_CLASS_METADATA(
    engine::hydra::OrthographicCameraComponent,
    engine::hydra::ClassMetadata::forComponent<engine::hydra::OrthographicCameraComponent>(true))

namespace engine::hydra {

OrthographicCameraComponent::OrthographicCameraComponent() : CameraComponent(kDefaultNear, kDefaultFar) {}

OrthographicCameraComponent::~OrthographicCameraComponent() = default;

bool OrthographicCameraComponent::projection(float* out) const {
    const float n = getNear();
    const float f = getFar();
    for (int k = 0; k < 16; ++k) {
        out[k] = 0.0F;
    }
    out[0] = 2.0F / m_world_size.x;
    out[5] = 2.0F / m_world_size.y;
    // With the defaults 500 and -500, out[10] is -0.002 and out[14] is 0, so view z 500 gives -1.
    out[10] = 2.0F / (f - n);
    out[14] = -(n + f) / (f - n);
    out[15] = 1.0F;
    float inverse[16];
    // A zero width or height, or equal near and far, divides by zero above and is caught only
    // here.
    return camera_matrix::isFinite(out) && camera_matrix::invert(inverse, out);
}

void OrthographicCameraComponent::computeProjection(float* out) const {
    if (!projection(out)) {
        camera_matrix::setIdentity(out);
    }
}

const char* OrthographicCameraComponent::projectionProblem() const {
    float m[16];
    return projection(m) ? nullptr : "its world size and clipping planes give no orthographic projection";
}

}  // namespace engine::hydra
