#pragma once
// Destroys the game object that runs it once its duration is over.

#include "engine/hydra/TimedTask.h"

namespace engine::hydra {

class DestroyTask : public TimedTask {
    KR_CLASS(DestroyTask, TimedTask)

    explicit DestroyTask(float duration) : TimedTask(duration) {}
    ~DestroyTask() override;

    void update(GameObject* object, TaskComponent* component, float dt) override;
};

}  // namespace engine::hydra
