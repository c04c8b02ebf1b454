/*
 * Start hands the offset to the tween, and each update advances the base's timing before stepping
 * the tween.
 */
#include "engine/hydra/MoveOffsetTask.h"

KR_CLASS_IMPL(engine::hydra::MoveOffsetTask, engine::hydra::InterpTask, "engine::hydra::MoveOffsetTask")

namespace engine::hydra {

MoveOffsetTask::MoveOffsetTask(float duration, int curve, const Vector3<float>& offset)
    : InterpTask(duration, curve), m_tween{detail::TransformChannel::Position, {}, {}, {}}, m_offset(offset) {
    m_kind = Kind::MoveOffset;
}

MoveOffsetTask::~MoveOffsetTask() {
    // Done in the destructor's body, while m_tween still exists, because the packed step writes
    // its values back into it.
    leavePackedStep();
}

void MoveOffsetTask::start(GameObject* object) {
    InterpTask::start(object);
    m_tween.beginOffset(object, m_offset);
}

void MoveOffsetTask::update(GameObject* object, TaskComponent* component, float dt) {
    // Must come first, so that interpolate works with this frame's time.
    InterpTask::update(object, component, dt);
    m_tween.step(object, interpolate(m_tween.start, m_tween.end));
}

}  // namespace engine::hydra
