#include "engine/actions/DeltaTimeAction.h"

#include "engine/ActorBase.h"

KR_CLASS_IMPL(engine::actions::DeltaTimeAction, engine::actions::InterpAction,
              "engine::actions::DeltaTimeAction")

namespace engine::actions {

DeltaTimeAction::DeltaTimeAction(float duration, int curve, float factor)
    : PropertyAction(duration, curve, factor) {}

DeltaTimeAction::~DeltaTimeAction() = default;

void DeltaTimeAction::start() {
    InterpAction::start();
    if (m_target != nullptr) {
        capture(m_target->getDeltaTimeFactor());
    }
}

void DeltaTimeAction::update(float dt) {
    if (m_target == nullptr) {
        InterpAction::update(dt);
        return;
    }
    const float factor = m_target->getDeltaTimeFactor();
    // A factor of 0 gives an infinite or NaN step, which finishes the action with progress 1.
    InterpAction::update(dt / factor);
    m_target->setDeltaTimeFactor(advance(factor));
}

}  // namespace engine::actions
