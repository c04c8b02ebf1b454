/*
 * Lets a timed task run its course, then calls the stored callback.
 */
#include "engine/hydra/VoidCallbackTask.h"

#include <utility>

KR_CLASS_IMPL(engine::hydra::VoidCallbackTask, engine::hydra::TimedTask, "engine::hydra::VoidCallbackTask")

namespace engine::hydra {

VoidCallbackTask::VoidCallbackTask(float duration, Callback callback)
    : TimedTask(duration), m_callback(std::move(callback)) {}

VoidCallbackTask::~VoidCallbackTask() = default;

void VoidCallbackTask::update(GameObject* object, TaskComponent* component, float dt) {
    TimedTask::update(object, component, dt);
    // Tested after the base update, so the update that finishes the task also makes the call; an
    // empty callback is skipped.
    if (isFinished() && m_callback) {
        m_callback();
    }
}

}  // namespace engine::hydra
