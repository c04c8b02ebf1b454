#include "engine/actions/DeltaTimeAction.h"

KR_CLASS_IMPL(engine::actions::DeltaTimeAction, engine::actions::InterpAction,
              "engine::actions::DeltaTimeAction")

namespace engine::actions {

DeltaTimeAction::DeltaTimeAction(float duration, int curve, float factor)
    : PropertyAction(duration, curve, factor) {}

DeltaTimeAction::~DeltaTimeAction() = default;

// Past PropertyAction::update: the factor being tweened also scales the step that tweens it.
void DeltaTimeAction::update(float dt) {
    float factor = 0.0F;
    if (!DeltaTimeFactorProperty::read(m_target, factor)) {
        InterpAction::update(dt);  // NOLINT(bugprone-parent-virtual-call)
        return;
    }
    // A factor of 0 gives an infinite or NaN step, which finishes the action with progress 1.
    InterpAction::update(dt / factor);  // NOLINT(bugprone-parent-virtual-call)
    DeltaTimeFactorProperty::write(m_target, advance(factor));
}

}  // namespace engine::actions
