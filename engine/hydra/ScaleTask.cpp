#include "engine/hydra/ScaleTask.h"

KR_CLASS_IMPL(engine::hydra::ScaleTask, engine::hydra::InterpTask, "engine::hydra::ScaleTask")

namespace engine::hydra {

ScaleTask::ScaleTask(float duration, int curve, const Vector3<float>& end)
    : InterpTask(duration, curve), m_tween{detail::TransformChannel::Scale, {}, end, {}} {}

ScaleTask::~ScaleTask() = default;

void ScaleTask::start(GameObject* object) {
    InterpTask::start(object);
    m_tween.begin(object);
}

void ScaleTask::update(GameObject* object, TaskComponent* component, float dt) {
    InterpTask::update(object, component, dt);
    m_tween.step(object, interpolate(m_tween.start, m_tween.end));
}

}  // namespace engine::hydra
