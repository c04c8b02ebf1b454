#include "os/model/Curve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace os::model {

namespace {

// Orientation keys are four floats; a spline of them is normalized afterwards.
void slerp(const float* a, const float* b, float u, float* out) {
    float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    float sign = 1;
    if (dot < 0) {
        dot = -dot;
        sign = -1;
    }
    float wa = 1 - u;
    float wb = u;
    // Close keys would divide by a vanishing sine; a normalized lerp is as good there.
    if (dot < 0.9995f) {
        const float theta = std::acos(dot);
        const float sine = std::sin(theta);
        wa = std::sin((1 - u) * theta) / sine;
        wb = std::sin(u * theta) / sine;
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = wa * a[i] + sign * wb * b[i];
    }
}

void normalize4(float* q) {
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 0 && std::isfinite(length)) {
        for (int i = 0; i < 4; ++i) {
            q[i] /= length;
        }
    } else {
        q[0] = q[1] = q[2] = 0;
        q[3] = 1;
    }
}

}  // namespace

void Curve::evaluate(float t, std::span<float> out) const {
    evaluateAt(t, out, false, 0);
}

void Curve::evaluateAt(float t, std::span<float> out, bool orientation, float loopPeriod) const {
    std::fill(out.begin(), out.end(), 0.0f);
    const std::size_t n = knots.size();
    const int d = dimension;
    if (n == 0 || d <= 0) {
        if (orientation && out.size() >= 4) {
            out[3] = 1;
        }
        return;
    }
    const std::size_t width = std::min<std::size_t>(out.size(), static_cast<std::size_t>(d));
    const bool cubic = interpolation == Interpolation::Cubic;
    const auto value = [&](std::size_t knot) {
        return controls.data() + (cubic ? (knot * 3 + 1) : knot) * static_cast<std::size_t>(d);
    };
    // A quaternion needs all four components, whatever the caller's span holds.
    float scratch[4] = {0, 0, 0, 1};
    const bool quaternion = orientation && d == 4;
    float* target = quaternion ? scratch : out.data();
    const std::size_t written = quaternion ? 4 : width;

    const auto copyKey = [&](std::size_t knot) { std::copy_n(value(knot), written, target); };
    const auto blend = [&](const float* a, const float* b, float u) {
        if (quaternion && interpolation != Interpolation::Step) {
            slerp(a, b, u, target);
        } else if (interpolation == Interpolation::Step) {
            std::copy_n(a, written, target);
        } else {
            for (std::size_t i = 0; i < written; ++i) {
                target[i] = a[i] + (b[i] - a[i]) * u;
            }
        }
    };

    const float first = knots.front();
    const float last = knots.back();
    const bool looping = loopPeriod > 0 && n > 1 && last - first < loopPeriod;
    if (t < first || t >= last || n == 1) {
        if (looping && (t < first || t > last)) {
            // The gap from the last key to the first key of the next pass.
            const float gap = loopPeriod - (last - first);
            const float into = t > last ? t - last : t - (first - gap);
            blend(value(n - 1), value(0), std::clamp(into / gap, 0.0f, 1.0f));
        } else {
            copyKey(t < first ? 0 : n - 1);
        }
    } else {
        const auto upper = std::upper_bound(knots.begin(), knots.end(), t);
        const std::size_t i = static_cast<std::size_t>(upper - knots.begin()) - 1;
        const float k0 = knots[i];
        const float k1 = knots[i + 1];
        const float dt = k1 - k0;
        const float u = dt > 0 ? (t - k0) / dt : 1.0f;
        if (cubic) {
            const float u2 = u * u;
            const float u3 = u2 * u;
            const float h00 = 2 * u3 - 3 * u2 + 1;
            const float h10 = u3 - 2 * u2 + u;
            const float h01 = -2 * u3 + 3 * u2;
            const float h11 = u3 - u2;
            const float* v0 = value(i);
            const float* v1 = value(i + 1);
            const float* out0 = v0 + d;  // the out-tangent of knot i
            const float* in1 = v1 - d;   // the in-tangent of knot i + 1
            for (std::size_t c = 0; c < written; ++c) {
                target[c] = h00 * v0[c] + h10 * dt * out0[c] + h01 * v1[c] + h11 * dt * in1[c];
            }
        } else {
            blend(value(i), value(i + 1), u);
        }
    }
    if (quaternion) {
        normalize4(scratch);
        std::copy_n(scratch, std::min<std::size_t>(4, out.size()), out.begin());
    }
}

}  // namespace os::model
