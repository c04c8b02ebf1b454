/*
 * Counts a duration down by each dt; start refills it, so the same action can run again.
 */
#include "engine/actions/TimedAction.h"

KR_CLASS_IMPL(engine::actions::TimedAction, engine::actions::Action, "engine::actions::TimedAction")

namespace engine::actions {

TimedAction::TimedAction(float duration) : m_duration(duration), m_remaining(duration) {}

TimedAction::~TimedAction() = default;

bool TimedAction::isFinished() const {
    return !(m_remaining > 0.0F);
}

void TimedAction::start() {
    Action::start();
    m_remaining = m_duration;
}

void TimedAction::update(float dt) {
    // May drop below 0: 0.1 left less a dt of 0.25 is -0.15, which is finished.
    m_remaining -= dt;
}

}  // namespace engine::actions
