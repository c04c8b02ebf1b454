/*
 * Turns the time left in a TimedTask into a progress that interpolate feeds to the easing curve.
 */
#include "engine/hydra/InterpTask.h"

KR_CLASS_IMPL(engine::hydra::InterpTask, engine::hydra::TimedTask, "engine::hydra::InterpTask")

namespace engine::hydra {

InterpTask::InterpTask(float duration, int curve) : TimedTask(duration), m_curve(curve) {}

InterpTask::~InterpTask() = default;

void InterpTask::start(GameObject* object) {
    TimedTask::start(object);
    m_progress = 0.0F;
}

void InterpTask::update(GameObject* object, TaskComponent* component, float dt) {
    TimedTask::update(object, component, dt);
    // Follows the base update, which spends dt; computed before it, the progress would lag one
    // step.
    m_progress = easing::progress(m_remaining, m_duration);
}

}  // namespace engine::hydra
