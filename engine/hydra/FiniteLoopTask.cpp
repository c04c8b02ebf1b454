#include "engine/hydra/FiniteLoopTask.h"

KR_CLASS_IMPL(engine::hydra::FiniteLoopTask, engine::hydra::ContainerTask, "engine::hydra::FiniteLoopTask")

namespace engine::hydra {

FiniteLoopTask::FiniteLoopTask(std::int32_t loopCount) : m_loop_count(loopCount) {}

FiniteLoopTask::~FiniteLoopTask() = default;

void FiniteLoopTask::start(GameObject* object) {
    ContainerTask::start(object);
    m_remaining = m_loop_count;
}

void FiniteLoopTask::update(GameObject* object, TaskComponent* component, float dt) {
    if (walk(object, component, dt)) {
        // The pass is over: the children restart when the next pass reaches them, in a later step.
        ContainerTask::stop();
        ContainerTask::start(object);
        --m_remaining;
    }
}

}  // namespace engine::hydra
