#include "engine/hydra/SequenceTask.h"

KR_CLASS_IMPL(engine::hydra::SequenceTask, engine::hydra::ContainerTask, "engine::hydra::SequenceTask")

namespace engine::hydra {

SequenceTask::~SequenceTask() = default;

void SequenceTask::update(GameObject* object, TaskComponent* component, float dt) {
    walk(object, component, dt);
}

}  // namespace engine::hydra
