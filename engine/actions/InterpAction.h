#pragma once
// A timed action that moves a value from a start to an end along an easing curve. Its progress
// runs from 0 to 1 over the duration and is exactly 1 once the time is up, so every curve ends on
// the end value exactly.
//
// Curves, as the weight w(t) of the end value: 0 Lerp t; 1 Smooth 3t^2 - 2t^3; 2 Ramp t^2;
// 3 Fall 1 - (1 - t)^2; 4 Sine sin(t pi/2). Any other number jumps to the end value.

#include "engine/actions/TimedAction.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine::actions {

namespace detail {
// start + (end - start) w, component by component, in single precision.
[[nodiscard]] inline float blend(float start, float end, float w) {
    return start + (end - start) * w;
}
[[nodiscard]] inline Vector2<float> blend(const Vector2<float>& start, const Vector2<float>& end, float w) {
    return {blend(start.x, end.x, w), blend(start.y, end.y, w)};
}
[[nodiscard]] inline Vector3<float> blend(const Vector3<float>& start, const Vector3<float>& end, float w) {
    return {blend(start.x, end.x, w), blend(start.y, end.y, w), blend(start.z, end.z, w)};
}
[[nodiscard]] inline Color<float> blend(const Color<float>& start, const Color<float>& end, float w) {
    return {blend(start.r, end.r, w), blend(start.g, end.g, w), blend(start.b, end.b, w),
            blend(start.a, end.a, w)};
}
}  // namespace detail

class InterpAction : public TimedAction {
    KR_CLASS(InterpAction, TimedAction)

    enum Curve { Lerp = 0, Smooth = 1, Ramp = 2, Fall = 3, Sine = 4 };

    InterpAction(float duration, int curve);
    ~InterpAction() override;

    // Active, with the whole duration left and progress 0.
    void start() override;
    // The progress step; every interpolating subclass runs it first.
    void update(float dt) override;

    // The weight of the end value at `t` in [0, 1), in single precision.
    [[nodiscard]] static float curveWeight(int curve, float t);
    [[nodiscard]] static bool isKnownCurve(int curve) { return curve >= Lerp && curve <= Sine; }

    // The curve at the current progress, for float, Vector2<float>, Vector3<float> and
    // Color<float>: the end value exactly at progress 1 and for an unknown curve. Colours are not
    // clamped here.
    template <class T>
    [[nodiscard]] T interpolate(const T& start, const T& end) const {
        if (atEnd()) {
            return end;
        }
        return detail::blend(start, end, curveWeight(m_curve, m_progress));
    }

    [[nodiscard]] int getCurve() const { return m_curve; }
    [[nodiscard]] float getProgress() const { return m_progress; }

protected:
    // Whether interpolate gives the end value as it stands.
    [[nodiscard]] bool atEnd() const { return m_progress >= 1.0F || !isKnownCurve(m_curve); }

    int m_curve;
    float m_progress = 0.0F;
};

}  // namespace engine::actions
