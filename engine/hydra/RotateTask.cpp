#include "engine/hydra/RotateTask.h"

KR_CLASS_IMPL(engine::hydra::RotateTask, engine::hydra::InterpTask, "engine::hydra::RotateTask")

namespace engine::hydra {

namespace {
constexpr float kDegreesToRadians = 0.017453292F;
}  // namespace

RotateTask::RotateTask(float duration, int curve, const Vector3<float>& endDegrees)
    : InterpTask(duration, curve),
      m_tween{detail::TransformChannel::EulerAngles, {}, endDegrees * kDegreesToRadians, {}} {}

RotateTask::~RotateTask() = default;

void RotateTask::start(GameObject* object) {
    InterpTask::start(object);
    m_tween.begin(object);
}

void RotateTask::update(GameObject* object, TaskComponent* component, float dt) {
    InterpTask::update(object, component, dt);
    m_tween.step(object, interpolate(m_tween.start, m_tween.end));
}

}  // namespace engine::hydra
