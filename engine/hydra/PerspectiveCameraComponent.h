#pragma once
// A camera with a perspective projection: a vertical field of view in degrees and an aspect ratio
// that falls back to the screen's proportions (not the viewport's) while it is unset. Clipping planes
// are distances in front of the eye (10 and 1000 by default).

#include <optional>

#include "engine/hydra/CameraComponent.h"

namespace engine::hydra {

class PerspectiveCameraComponent : public CameraComponent {
    KR_CLASS(PerspectiveCameraComponent, CameraComponent)

    static constexpr float kDefaultNear = 10.0F;
    static constexpr float kDefaultFar = 1000.0F;
    static constexpr float kDefaultFieldOfView = 45.0F;

    PerspectiveCameraComponent();
    ~PerspectiveCameraComponent() override;

    void computeProjection(float* out) const override;
    [[nodiscard]] const char* projectionProblem() const override;

    [[nodiscard]] float getFieldOfView() const { return m_field_of_view; }
    void setFieldOfView(float degrees) { m_field_of_view = degrees; }
    // The aspect ratio if set, else screen width / screen height (0 for a screen without height).
    [[nodiscard]] float getAspectRatio() const;
    void setAspectRatio(float ratio) { m_aspect_ratio = ratio; }
    void resetAspectRatio() { m_aspect_ratio.reset(); }
    [[nodiscard]] bool hasAspectRatio() const { return m_aspect_ratio.has_value(); }

private:
    // The projection as the settings make it; false when it is not finite or has no inverse.
    bool projection(float* out) const;

    float m_field_of_view = kDefaultFieldOfView;
    std::optional<float> m_aspect_ratio;
};

}  // namespace engine::hydra
