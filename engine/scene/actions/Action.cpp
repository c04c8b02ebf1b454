/*
 * Supplies the default action, which stores its target, tracks whether it is active and reports
 * itself finished without changing anything.
 */
#include "engine/scene/actions/Action.h"

KR_CLASS_IMPL(engine::actions::Action, engine::class_base, "engine::actions::Action")

namespace engine::actions {

Action::~Action() = default;

void Action::setTarget(ActorBase* target) {
    m_target = target;
}

bool Action::isFinished() const {
    return true;
}

void Action::start() {
    m_active = true;
}

void Action::update(float /*dt*/) {}

void Action::stop() {
    m_active = false;
}

}  // namespace engine::actions
