/*
 * Waiting needs no per-update work here: start fixes a target step number and isFinished compares
 * the world's step counter with it.
 */
#include "engine/hydra/WaitWorldFrameTask.h"

#include "engine/hydra/GameObject.h"
#include "engine/hydra/World.h"

KR_CLASS_IMPL(engine::hydra::WaitWorldFrameTask, engine::hydra::Task, "engine::hydra::WaitWorldFrameTask")

namespace engine::hydra {

WaitWorldFrameTask::~WaitWorldFrameTask() = default;

bool WaitWorldFrameTask::isFinished() const {
    return m_world == nullptr || m_world->getGameFrame() >= m_target;
}

void WaitWorldFrameTask::start(GameObject* object) {
    m_active = true;
    m_world = object == nullptr ? nullptr : object->getWorld();
    const std::uint32_t now = m_world == nullptr ? 0U : m_world->getGameFrame();
    // The cast wraps for a negative count: -1 started in step 10 gives 9, which is already
    // reached.
    m_target = now + static_cast<std::uint32_t>(m_frames);
}

void WaitWorldFrameTask::update(GameObject* /*object*/, TaskComponent* /*component*/, float /*dt*/) {}

}  // namespace engine::hydra
