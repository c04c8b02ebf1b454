#pragma once
// Runs its children one after another: each child is started when the walk reaches it and updated
// until it finishes, and several children can start and finish in one step, each with the whole
// step time. Finished once the walk has passed the last child.

#include "engine/hydra/ContainerTask.h"

namespace engine::hydra {

class SequenceTask final : public ContainerTask {
    KR_CLASS(SequenceTask, ContainerTask)

    SequenceTask() { m_kind = Kind::Sequence; }
    ~SequenceTask() override;

    [[nodiscard]] bool isFinished() const override { return m_index >= m_children.size(); }
    void update(GameObject* object, TaskComponent* component, float dt) override;
};

}  // namespace engine::hydra
