#pragma once
// Runs its children one after another like a sequence and, when the walk has passed the last one,
// stops and starts itself again, so that the children restart when they are next reached (the next
// pass begins in the next step). It never finishes, so it holds its parent sequence for ever.

#include "engine/hydra/ContainerTask.h"

namespace engine::hydra {

class LoopTask final : public ContainerTask {
    KR_CLASS(LoopTask, ContainerTask)

    LoopTask() { m_kind = Kind::Loop; }
    ~LoopTask() override;

    [[nodiscard]] bool isFinished() const override { return false; }
    void update(GameObject* object, TaskComponent* component, float dt) override;
};

}  // namespace engine::hydra
