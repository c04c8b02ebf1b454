#include "engine/hydra/ColorTask.h"

KR_CLASS_IMPL(engine::hydra::ColorTask, engine::hydra::InterpTask, "engine::hydra::ColorTask")

namespace engine::hydra {

ColorTask::ColorTask(float duration, int curve, const Color<float>& end)
    : InterpTask(duration, curve), m_tween{{}, end, {}} {}

ColorTask::~ColorTask() = default;

void ColorTask::start(GameObject* object) {
    InterpTask::start(object);
    m_tween.begin(object);
}

void ColorTask::update(GameObject* object, TaskComponent* component, float dt) {
    InterpTask::update(object, component, dt);
    m_tween.step(object, interpolate(m_tween.start, m_tween.end));
}

}  // namespace engine::hydra
