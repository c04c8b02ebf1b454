#include "engine/hydra/DestroyTask.h"

#include "engine/hydra/GameObject.h"

KR_CLASS_IMPL(engine::hydra::DestroyTask, engine::hydra::TimedTask, "engine::hydra::DestroyTask")

namespace engine::hydra {

DestroyTask::~DestroyTask() = default;

void DestroyTask::update(GameObject* object, TaskComponent* component, float dt) {
    TimedTask::update(object, component, dt);
    if (isFinished() && object != nullptr) {
        object->destroy();
    }
}

}  // namespace engine::hydra
