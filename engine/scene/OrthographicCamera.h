#pragma once
// A camera with a parallel projection of world_size (divided by the zoom: a larger zoom magnifies).
// Without a rotation (or with an all-zero one) it converts screen locations directly through its
// view rectangle in its game's space; with a rotation it uses the general conversions.

#include "engine/math/AABB.h"
#include "engine/scene/Camera.h"

namespace engine {

class OrthographicCamera : public Camera {
    KR_CLASS(OrthographicCamera, Camera)

    OrthographicCamera();
    ~OrthographicCamera() override;

    void initialize() override;

    [[nodiscard]] float getZoomFactor() const override { return m_zoom_factor; }
    void setZoomFactor(float zoom) override { m_zoom_factor = zoom; }
    // Eye-space z = near maps to -1 and z = far to +1.
    [[nodiscard]] Matrix4 getProjectionMatrix() const override;
    [[nodiscard]] Matrix4 getViewMatrix() const override;
    [[nodiscard]] Vector3<float> screenToViewPoint(const Vector2<float>& screen) const override;
    [[nodiscard]] Vector3<float> screenToWorld(const Vector2<float>& screen) const override;
    void screenToWorld(const std::vector<Vector2<float>>& screen,
                       std::vector<Vector3<float>>& world) const override;
    [[nodiscard]] Ray screenToWorldRay(const Vector2<float>& screen) const override;

    // world_size / zoom_factor centred on the camera's location in its game.
    [[nodiscard]] AABB getViewRect() const;

private:
    [[nodiscard]] bool usesShortcut() const;
    [[nodiscard]] Vector3<float> screenToRect(const Vector2<float>& screen, const AABB& rect) const;

    float m_zoom_factor = 1.0F;
};

}  // namespace engine
