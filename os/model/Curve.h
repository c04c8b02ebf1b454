#pragma once
// Values of `dimension` floats over time: a key at each knot, the knots in time order. Step curves
// hold a key until the next knot, linear ones interpolate (orientations by spherical interpolation
// along the shorter arc), cubic ones follow a Hermite spline whose controls hold an in-tangent, the
// value and an out-tangent for each knot. Before the first knot a curve holds the first key, after
// the last the last, unless it is evaluated as a loop (below). A curve without knots is absent.

#include <cstdint>
#include <span>
#include <vector>

namespace os::model {

class Curve {
public:
    enum class Interpolation : std::uint8_t { Step, Linear, Cubic };

    [[nodiscard]] bool empty() const { return knots.empty(); }
    // Floats of controls a knot: dimension, or three times it for a cubic curve.
    [[nodiscard]] int controlsPerKnot() const {
        return interpolation == Interpolation::Cubic ? 3 * dimension : dimension;
    }

    // Writes the value at time t into the first `dimension` entries of out (fewer when out is
    // shorter) and zero into the rest; all zero for an empty curve.
    void evaluate(float t, std::span<float> out) const;
    // The same as a unit quaternion (dimension 4): interpolated along the shorter arc, normalized.
    void evaluateOrientation(float t, std::span<float, 4> out) const { evaluateAt(t, out, true, 0); }
    // loopPeriod > 0 evaluates the curve as repeating every loopPeriod seconds from time 0: between
    // the last knot and the period's end it moves towards the first key instead of holding the last,
    // and before the first knot it comes from the last key.
    void evaluateAt(float t, std::span<float> out, bool orientation, float loopPeriod) const;

    Interpolation interpolation = Interpolation::Linear;
    int dimension = 0;
    std::vector<float> knots;
    std::vector<float> controls;
};

}  // namespace os::model
