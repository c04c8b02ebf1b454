#include "engine/hydra/TimedTask.h"

KR_CLASS_IMPL(engine::hydra::TimedTask, engine::hydra::Task, "engine::hydra::TimedTask")

namespace engine::hydra {

TimedTask::TimedTask(float duration) : m_duration(duration), m_remaining(duration) {}

TimedTask::~TimedTask() = default;

void TimedTask::start(GameObject* /*object*/) {
    m_active = true;
    m_remaining = m_duration;
}

void TimedTask::update(GameObject* /*object*/, TaskComponent* /*component*/, float dt) {
    m_remaining -= dt;
}

}  // namespace engine::hydra
