#pragma once
// Animates the texture-coordinate transform of the texture on unit 0 of the target's material
// binding. Each range that is set is interpolated along the curve, and the transform, built
// afresh every update as move x rotate x scale (so a coordinate is scaled first, then rotated about
// the texture origin, then moved), replaces the texture's transform. With no range set it sets the
// identity. Without a texture on unit 0 nothing is sent.

#include "engine/actions/InterpAction.h"
#include "engine/math/Vector2.h"

namespace engine::actions {

class UVAction : public InterpAction {
    KR_CLASS(UVAction, InterpAction)

    UVAction(float duration, int curve);
    ~UVAction() override;

    void update(float dt) override;

    void setScale(const Vector2<float>& from, const Vector2<float>& to);
    void setLocation(const Vector2<float>& from, const Vector2<float>& to);
    // In degrees.
    void setRotation(float from, float to);

private:
    template <class T>
    struct Range {
        T from{};
        T to{};
        bool set = false;
    };

    Range<Vector2<float>> m_scale_range;
    Range<Vector2<float>> m_location_range;
    Range<float> m_rotation_range;  // radians
};

}  // namespace engine::actions
