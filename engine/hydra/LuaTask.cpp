/*
 * Waits out a TimedTask duration and makes its script call from the update that finds the time
 * used up.
 */
#include "engine/hydra/LuaTask.h"

#include <utility>

#include "engine/hydra/GameObjectHandle.h"

KR_CLASS_IMPL(engine::hydra::LuaTask, engine::hydra::TimedTask, "engine::hydra::LuaTask")

namespace engine::hydra {

LuaTask::LuaTask(float duration, krlb::Function function)
    : TimedTask(duration), m_function(std::move(function)) {}

LuaTask::~LuaTask() = default;

void LuaTask::update(GameObject* object, TaskComponent* component, float dt) {
    TimedTask::update(object, component, dt);
    // Checked after the base update, so the call falls in the step that ends the duration.
    if (isFinished()) {
        static_cast<void>(m_function(GameObjectHandle(object)));
    }
}

}  // namespace engine::hydra
