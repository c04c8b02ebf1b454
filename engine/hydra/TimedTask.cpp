/*
 * Counts a duration down by the step time of each update, and start refills it, so a finished task
 * can run again.
 */
#include "engine/hydra/TimedTask.h"

#include "engine/hydra/TaskComponentSystem.h"

KR_CLASS_IMPL(engine::hydra::TimedTask, engine::hydra::Task, "engine::hydra::TimedTask")

namespace engine::hydra {

TimedTask::TimedTask(float duration) : m_duration(duration), m_remaining(duration) {}

TimedTask::~TimedTask() = default;

void TimedTask::start(GameObject* /*object*/) {
    leavePackedStep();
    m_active = true;
    m_remaining = m_duration;
}

void TimedTask::update(GameObject* /*object*/, TaskComponent* /*component*/, float dt) {
    // Comes first because leaving writes the packed time back into m_remaining, which would undo
    // an earlier subtraction.
    leavePackedStep();
    m_remaining -= dt;
}

float TimedTask::packedRemaining() const {
    return TaskComponentSystem::packedRemaining(*this);
}

}  // namespace engine::hydra
