#include "engine/actions/InterpAction.h"

#include <algorithm>
#include <cmath>

KR_CLASS_IMPL(engine::actions::InterpAction, engine::actions::TimedAction, "engine::actions::InterpAction")

namespace engine::actions {

namespace {

constexpr float kHalfPi = 1.5707964F;

}  // namespace

InterpAction::InterpAction(float duration, int curve) : TimedAction(duration), m_curve(curve) {}

InterpAction::~InterpAction() = default;

void InterpAction::start() {
    TimedAction::start();
    m_progress = 0.0F;
}

void InterpAction::update(float dt) {
    TimedAction::update(dt);
    // Finished first, so a zero duration is never divided by.
    if (isFinished()) {
        m_progress = 1.0F;
    } else {
        // Written so that a NaN (an infinite duration) reads as no progress.
        const float progress = 1.0F - m_remaining / m_duration;
        m_progress = progress > 0.0F ? std::min(progress, 1.0F) : 0.0F;
    }
}

float InterpAction::curveWeight(int curve, float t) {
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

}  // namespace engine::actions
