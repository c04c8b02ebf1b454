#include "engine/hydra/ScaleOffsetTask.h"

KR_CLASS_IMPL(engine::hydra::ScaleOffsetTask, engine::hydra::InterpTask, "engine::hydra::ScaleOffsetTask")

namespace engine::hydra {

ScaleOffsetTask::ScaleOffsetTask(float duration, int curve, const Vector3<float>& offset)
    : InterpTask(duration, curve), m_tween{detail::TransformChannel::Scale, {}, {}, {}}, m_offset(offset) {}

ScaleOffsetTask::~ScaleOffsetTask() = default;

void ScaleOffsetTask::start(GameObject* object) {
    InterpTask::start(object);
    m_tween.beginOffset(object, m_offset);
}

void ScaleOffsetTask::update(GameObject* object, TaskComponent* component, float dt) {
    InterpTask::update(object, component, dt);
    m_tween.step(object, interpolate(m_tween.start, m_tween.end));
}

}  // namespace engine::hydra
