/*
 * Moves an object to an end position fixed at construction; the tween begins from the object given
 * to start.
 */
#include "engine/hydra/MoveTask.h"

KR_CLASS_IMPL(engine::hydra::MoveTask, engine::hydra::InterpTask, "engine::hydra::MoveTask")

namespace engine::hydra {

MoveTask::MoveTask(float duration, int curve, const Vector3<float>& end)
    : InterpTask(duration, curve), m_tween{detail::TransformChannel::Position, {}, end, {}} {}

MoveTask::~MoveTask() = default;

void MoveTask::start(GameObject* object) {
    InterpTask::start(object);
    m_tween.begin(object);
}

void MoveTask::update(GameObject* object, TaskComponent* component, float dt) {
    // The base goes first, so that the step below uses the progress of this update rather than the
    // last one.
    InterpTask::update(object, component, dt);
    m_tween.step(object, interpolate(m_tween.start, m_tween.end));
}

}  // namespace engine::hydra
