/*
 * Feeds linear progress to script functions on top of InterpTask. Both overrides call the base
 * first, so the script runs once the task's own state is up to date.
 */
#include "engine/hydra/LuaAlphaTask.h"

#include <utility>

#include "engine/hydra/GameObjectHandle.h"

KR_CLASS_IMPL(engine::hydra::LuaAlphaTask, engine::hydra::InterpTask, "engine::hydra::LuaAlphaTask")

namespace engine::hydra {

LuaAlphaTask::LuaAlphaTask(float duration, krlb::Function startFunction, krlb::Function updateFunction)
    : InterpTask(duration, easing::Lerp),
      m_start(std::move(startFunction)),
      m_update(std::move(updateFunction)) {}

LuaAlphaTask::~LuaAlphaTask() = default;

void LuaAlphaTask::start(GameObject* object) {
    InterpTask::start(object);
    if (m_start) {
        static_cast<void>(m_start(GameObjectHandle(object)));
    }
}

void LuaAlphaTask::update(GameObject* object, TaskComponent* component, float dt) {
    InterpTask::update(object, component, dt);
    if (m_update) {
        // The Lerp curve from 0 to 1 yields the progress itself: a quarter of the way through, the
        // script gets 0.25.
        static_cast<void>(m_update(GameObjectHandle(object), interpolate(0.0F, 1.0F)));
    }
}

}  // namespace engine::hydra
