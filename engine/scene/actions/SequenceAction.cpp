/*
 * Runs the children under a walk guard and is finished once the index has passed the last one; an
 * empty sequence is finished at once.
 */
#include "engine/scene/actions/SequenceAction.h"

KR_CLASS_IMPL(engine::actions::SequenceAction, engine::actions::ContainerAction,
              "engine::actions::SequenceAction")

namespace engine::actions {

SequenceAction::~SequenceAction() = default;

bool SequenceAction::isFinished() const {
    return m_index == m_actions.size();
}

void SequenceAction::update(float dt) {
    const Walk walk(*this);
    walkInSequence(dt);
}

}  // namespace engine::actions
