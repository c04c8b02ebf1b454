/*
 * Builds the matrices of a camera whose view widens with distance. Unlike in the orthographic
 * camera, the zoom acts in the projection, through the height of the near plane, and the view
 * matrix carries none.
 */
#include "engine/scene/PerspectiveCamera.h"

#include <cmath>

KR_CLASS_IMPL(engine::PerspectiveCamera, engine::Camera, "engine::PerspectiveCamera")

namespace engine {

namespace {
// Half of a degree in radians: the tangent is taken of half the field of view.
constexpr double kHalfDegreeInRadians = 0.008726646;
}  // namespace

PerspectiveCamera::PerspectiveCamera() = default;
PerspectiveCamera::~PerspectiveCamera() = default;

void PerspectiveCamera::initialize() {
    Camera::initialize();
    m_zoom_factor = 1.0F;
    m_fov = 45.0F;
}

Matrix4 PerspectiveCamera::getProjectionMatrix() const {
    const float n = getClippingPlanes().x;
    const float f = getClippingPlanes().y;
    // This is half the height of the near plane. With near 1, zoom 1 and a fov of 90 it is tan(45
    // degrees) = 1; a zoom of 2 doubles it, which halves m(1, 1) and the size of things on screen.
    const float top = static_cast<float>(static_cast<double>(m_zoom_factor * n) *
                                         std::tan(static_cast<double>(m_fov) * kHalfDegreeInRadians));
    const float right = top * (getWorldSize().x / getWorldSize().y);
    const float left = -right;
    const float bottom = -top;
    Matrix4 m;
    m(0, 0) = 2.0F * n / (right - left);
    m(0, 2) = (left + right) / (right - left);
    m(1, 1) = 2.0F * n / (top - bottom);
    m(1, 2) = (bottom + top) / (top - bottom);
    m(2, 2) = -(n + f) / (f - n);
    m(2, 3) = -2.0F * f * n / (f - n);
    // Puts -z into w, so the division by w shrinks what is farther away along negative z.
    m(3, 2) = -1.0F;
    m(3, 3) = 0.0F;
    return m;
}

Matrix4 PerspectiveCamera::getViewMatrix() const {
    const ActorBase* const scene = getScene();
    if (scene == nullptr) {
        return Matrix4::identity();
    }
    return getTransformBetween(scene, this);
}

}  // namespace engine
