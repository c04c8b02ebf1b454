#include "engine/hydra/ColorOffsetTask.h"

KR_CLASS_IMPL(engine::hydra::ColorOffsetTask, engine::hydra::InterpTask, "engine::hydra::ColorOffsetTask")

namespace engine::hydra {

ColorOffsetTask::ColorOffsetTask(float duration, int curve, const ColorOffset<float>& offset)
    : InterpTask(duration, curve), m_offset(offset) {}

ColorOffsetTask::~ColorOffsetTask() = default;

void ColorOffsetTask::start(GameObject* object) {
    InterpTask::start(object);
    m_tween.beginOffset(object, m_offset);
}

void ColorOffsetTask::update(GameObject* object, TaskComponent* component, float dt) {
    InterpTask::update(object, component, dt);
    m_tween.step(object, interpolate(m_tween.start, m_tween.end));
}

}  // namespace engine::hydra
