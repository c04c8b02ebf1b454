#pragma once
// A camera with a perspective projection: fov is the vertical field of view in degrees, the aspect
// comes from world_size, and a larger zoom_factor widens the view.

#include "engine/scene/Camera.h"

namespace engine {

class PerspectiveCamera : public Camera {
    KR_CLASS(PerspectiveCamera, Camera)

    PerspectiveCamera();
    ~PerspectiveCamera() override;

    void initialize() override;

    [[nodiscard]] float getZoomFactor() const override { return m_zoom_factor; }
    void setZoomFactor(float zoom) override { m_zoom_factor = zoom; }
    [[nodiscard]] Matrix4 getProjectionMatrix() const override;
    [[nodiscard]] Matrix4 getViewMatrix() const override;

    [[nodiscard]] float getFov() const { return m_fov; }
    void setFov(float degrees) { m_fov = degrees; }

private:
    float m_zoom_factor = 1.0F;
    float m_fov = 45.0F;
};

}  // namespace engine
