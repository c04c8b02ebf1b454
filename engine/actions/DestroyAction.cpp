/*
 * Runs the inherited clock and calls destroy on the target once it is finished.
 */
#include "engine/actions/DestroyAction.h"

#include "engine/scene/ActorBase.h"

KR_CLASS_IMPL(engine::actions::DestroyAction, engine::actions::TimedAction, "engine::actions::DestroyAction")

namespace engine::actions {

DestroyAction::DestroyAction(float delay) : TimedAction(delay) {}

DestroyAction::~DestroyAction() = default;

void DestroyAction::update(float dt) {
    // The clock steps first; otherwise the target would be destroyed one update late.
    TimedAction::update(dt);
    if (m_target != nullptr && isFinished()) {
        m_target->destroy();
    }
}

}  // namespace engine::actions
