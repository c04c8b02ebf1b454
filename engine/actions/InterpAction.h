#pragma once
// A timed action that moves a value from a start to an end along an easing curve
// (engine/math/Easing.h). Its progress runs from 0 to 1 over the duration and is exactly 1 once the
// time is up, so every curve ends on the end value exactly.

#include "engine/actions/TimedAction.h"
#include "engine/math/Easing.h"

namespace engine::actions {

class InterpAction : public TimedAction {
    KR_CLASS(InterpAction, TimedAction)

    enum Curve {
        Lerp = easing::Lerp,
        Smooth = easing::Smooth,
        Ramp = easing::Ramp,
        Fall = easing::Fall,
        Sine = easing::Sine
    };

    InterpAction(float duration, int curve);
    ~InterpAction() override;

    // Active, with the whole duration left and progress 0.
    void start() override;
    // The progress step; every interpolating subclass runs it first.
    void update(float dt) override;

    // The weight of the end value at `t` in [0, 1), in single precision.
    [[nodiscard]] static float curveWeight(int curve, float t) { return easing::weight(curve, t); }
    [[nodiscard]] static bool isKnownCurve(int curve) { return easing::isKnownCurve(curve); }

    // The curve at the current progress, for float, Vector2<float>, Vector3<float> and
    // Color<float>: the end value exactly at progress 1 and for an unknown curve. Colours are not
    // clamped here.
    template <class T>
    [[nodiscard]] T interpolate(const T& start, const T& end) const {
        return easing::evaluate(m_curve, m_progress, start, end);
    }

    [[nodiscard]] int getCurve() const { return m_curve; }
    [[nodiscard]] float getProgress() const { return m_progress; }

protected:
    int m_curve;
    float m_progress = 0.0F;
};

}  // namespace engine::actions
