#pragma once
// Runs all its children side by side: every step starts the children not started yet and updates
// every child that has not finished, all with the same step time. Finished when every child is
// (at once when it has none).

#include "engine/hydra/ContainerTask.h"

namespace engine::hydra {

class SplitTask : public ContainerTask {
    KR_CLASS(SplitTask, ContainerTask)

    SplitTask() = default;
    ~SplitTask() override;

    [[nodiscard]] bool isFinished() const override;
    void update(GameObject* object, TaskComponent* component, float dt) override;
};

}  // namespace engine::hydra
