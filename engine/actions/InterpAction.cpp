/*
 * Turns the remaining time of the timed action into the progress that interpolate reads.
 */
#include "engine/actions/InterpAction.h"

KR_CLASS_IMPL(engine::actions::InterpAction, engine::actions::TimedAction, "engine::actions::InterpAction")

namespace engine::actions {

InterpAction::InterpAction(float duration, int curve) : TimedAction(duration), m_curve(curve) {}

InterpAction::~InterpAction() = default;

void InterpAction::start() {
    TimedAction::start();
    m_progress = 0.0F;
}

void InterpAction::update(float dt) {
    // Must come first: progress is worked out from m_remaining, not summed from dt.
    TimedAction::update(dt);
    m_progress = easing::progress(m_remaining, m_duration);
}

}  // namespace engine::actions
