#pragma once
// A camera with an orthographic projection of a world size (width and height in world units) around
// the view axis. Its clipping values are view-space z coordinates: near maps to depth -1 and far to
// +1, 500 and -500 by default. A camera whose world size was never set has no projection.

#include "engine/hydra/CameraComponent.h"

namespace engine::hydra {

class OrthographicCameraComponent : public CameraComponent {
    KR_CLASS(OrthographicCameraComponent, CameraComponent)

    static constexpr float kDefaultNear = 500.0F;
    static constexpr float kDefaultFar = -500.0F;

    OrthographicCameraComponent();
    ~OrthographicCameraComponent() override;

    void computeProjection(float* out) const override;
    [[nodiscard]] const char* projectionProblem() const override;

    [[nodiscard]] const Vector2<float>& getWorldSize() const { return m_world_size; }
    void setWorldSize(const Vector2<float>& size) { m_world_size = size; }

private:
    bool projection(float* out) const;

    Vector2<float> m_world_size;
};

}  // namespace engine::hydra
