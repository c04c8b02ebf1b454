/*
 * Turns the time left of an interpolation into progress, and progress into the weight of the end
 * value, the result of progress() serving as the t of weight().
 */
#include "engine/math/Easing.h"

#include <algorithm>
#include <cmath>

namespace engine::easing {

namespace {
constexpr float kHalfPi = 1.5707964F;
}  // namespace

float progress(float remaining, float duration) {
    // Tested first, so that a zero duration is never divided by.
    if (!(remaining > 0.0F)) {
        return 1.0F;
    }
    // With 0.5 of 2 seconds left this is 0.75; more time left than the duration makes it negative,
    // which becomes 0.
    const float p = 1.0F - remaining / duration;
    return p > 0.0F ? std::min(p, 1.0F) : 0.0F;
}

float weight(int curve, float t) {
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

}  // namespace engine::easing
