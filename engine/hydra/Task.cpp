#include "engine/hydra/Task.h"

#include "engine/hydra/TaskComponentSystem.h"

KR_CLASS_IMPL(engine::hydra::Task, engine::class_base, "engine::hydra::Task")

namespace engine::hydra {

void Task::returnToWalk() {
    TaskComponentSystem::leavePackedStep(*m_packed_by);
}

}  // namespace engine::hydra
