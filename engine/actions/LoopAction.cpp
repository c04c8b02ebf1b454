/*
 * Repeats its child sequence without end, restarting itself when m_index has passed the last
 * child.
 */
#include "engine/actions/LoopAction.h"

KR_CLASS_IMPL(engine::actions::LoopAction, engine::actions::ContainerAction, "engine::actions::LoopAction")

namespace engine::actions {

LoopAction::~LoopAction() = default;

bool LoopAction::isFinished() const {
    return false;
}

void LoopAction::update(float dt) {
    const Walk walk(*this);
    walkInSequence(dt);
    // A cancelled walk is left as it is, without a restart.
    if (!isWalkCancelled() && m_index == m_actions.size()) {
        stop();
        start();
    }
}

}  // namespace engine::actions
