/*
 * Repeats a container's children by calling stop and then start in the very update whose walk
 * returns true.
 */
#include "engine/hydra/LoopTask.h"

KR_CLASS_IMPL(engine::hydra::LoopTask, engine::hydra::ContainerTask, "engine::hydra::LoopTask")

namespace engine::hydra {

LoopTask::~LoopTask() = default;

void LoopTask::update(GameObject* object, TaskComponent* component, float dt) {
    if (walk(object, component, dt)) {
        stop();
        start(object);
    }
}

}  // namespace engine::hydra
