#pragma once
// The easing curves of timed interpolations (actor actions and entity tasks). A curve maps the
// progress t in [0, 1] to the weight w(t) of the end value; the value is start + (end - start) w,
// component by component, in single precision. At t >= 1, and for a curve number outside 0 to 4,
// the value is the end value exactly, so every curve ends on it.
//
// Curves: 0 Lerp t; 1 Smooth 3t^2 - 2t^3; 2 Ramp t^2; 3 Fall 1 - (1 - t)^2; 4 Sine sin(t pi/2),
// pi/2 being the single-precision 1.5707964.
//
// Two- and three-component vectors (the moves, scales and turns of actors, anchor offsets, world
// sizes, texture coordinates) evaluate each component in one order of their own, which differs from
// the scalars' in the last bit for Smooth: a + w(t) (b - a), with Smooth as (3 - 2t)(t^2 (b - a))
// and Fall as (b - a)(1 - (1 - t)^2). Floats and colours take start + (end - start) w(t).

#include <algorithm>
#include <cmath>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine::easing {

enum Curve { Lerp = 0, Smooth = 1, Ramp = 2, Fall = 3, Sine = 4 };

[[nodiscard]] constexpr bool isKnownCurve(int curve) {
    return curve >= Lerp && curve <= Sine;
}

// The progress of an interpolation with `remaining` of `duration` seconds left: exactly 1 once no
// time is left (a NaN remaining time counts as none), else 1 - remaining / duration clamped to
// [0, 1], a NaN (an infinite duration) reading as no progress.
[[nodiscard]] inline float progress(float remaining, float duration) {
    // Tested first, so that a zero duration is never divided by.
    if (!(remaining > 0.0F)) {
        return 1.0F;
    }
    const float p = 1.0F - remaining / duration;
    return p > 0.0F ? std::min(p, 1.0F) : 0.0F;
}

// The weight of the end value at `t` in [0, 1); 1 for an unknown curve.
[[nodiscard]] inline float weight(int curve, float t) {
    constexpr float kHalfPi = 1.5707964F;
    switch (curve) {
        case Lerp:
            return t;
        case Smooth:
            return 3.0F * t * t - 2.0F * t * t * t;
        case Ramp:
            return t * t;
        case Fall:
            return 1.0F - (1.0F - t) * (1.0F - t);
        case Sine:
            return std::sin(t * kHalfPi);
        default:
            return 1.0F;
    }
}

[[nodiscard]] inline float blend(float start, float end, float w) {
    return start + (end - start) * w;
}
[[nodiscard]] inline Color<float> blend(const Color<float>& start, const Color<float>& end, float w) {
    return {blend(start.r, end.r, w), blend(start.g, end.g, w), blend(start.b, end.b, w),
            blend(start.a, end.a, w)};
}

// One component of a vector at `t` in [0, 1) of a known curve, in the vectors' order.
[[nodiscard]] inline float vectorComponent(int curve, float t, float a, float b) {
    constexpr float kHalfPi = 1.5707964F;
    const float d = b - a;
    switch (curve) {
        case Lerp:
            return a + t * d;
        case Smooth:
            return a + (t * -2.0F + 3.0F) * (t * t * d);
        case Ramp:
            return a + t * t * d;
        case Fall:
            return a + d * (1.0F - (1.0F - t) * (1.0F - t));
        case Sine:
            return a + std::sin(t * kHalfPi) * d;
        default:
            return b;
    }
}

// The curve's value at `progress`, for float, Vector2<float>, Vector3<float> and Color<float>.
// Colours are not clamped here.
template <class T>
[[nodiscard]] T evaluate(int curve, float progress, const T& start, const T& end) {
    if (progress >= 1.0F || !isKnownCurve(curve)) {
        return end;
    }
    return blend(start, end, weight(curve, progress));
}
[[nodiscard]] inline Vector2<float> evaluate(int curve, float progress, const Vector2<float>& start,
                                             const Vector2<float>& end) {
    if (progress >= 1.0F || !isKnownCurve(curve)) {
        return end;
    }
    return {vectorComponent(curve, progress, start.x, end.x),
            vectorComponent(curve, progress, start.y, end.y)};
}
[[nodiscard]] inline Vector3<float> evaluate(int curve, float progress, const Vector3<float>& start,
                                             const Vector3<float>& end) {
    if (progress >= 1.0F || !isKnownCurve(curve)) {
        return end;
    }
    return {vectorComponent(curve, progress, start.x, end.x),
            vectorComponent(curve, progress, start.y, end.y),
            vectorComponent(curve, progress, start.z, end.z)};
}

}  // namespace engine::easing
