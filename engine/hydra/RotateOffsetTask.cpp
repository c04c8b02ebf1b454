#include "engine/hydra/RotateOffsetTask.h"

KR_CLASS_IMPL(engine::hydra::RotateOffsetTask, engine::hydra::InterpTask, "engine::hydra::RotateOffsetTask")

namespace engine::hydra {

namespace {
constexpr float kDegreesToRadians = 0.017453292F;
}  // namespace

RotateOffsetTask::RotateOffsetTask(float duration, int curve, const Vector3<float>& offsetDegrees)
    : InterpTask(duration, curve),
      m_tween{detail::TransformChannel::EulerAngles, {}, {}, {}},
      m_offset(offsetDegrees * kDegreesToRadians) {}

RotateOffsetTask::~RotateOffsetTask() = default;

void RotateOffsetTask::start(GameObject* object) {
    InterpTask::start(object);
    m_tween.beginOffset(object, m_offset);
}

void RotateOffsetTask::update(GameObject* object, TaskComponent* component, float dt) {
    InterpTask::update(object, component, dt);
    m_tween.step(object, interpolate(m_tween.start, m_tween.end));
}

}  // namespace engine::hydra
