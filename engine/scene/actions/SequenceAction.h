#pragma once
// Runs its children one after the other; finished when the last one has finished. Children that
// finish in the same update all complete in it, each having received the whole dt.

#include "engine/scene/actions/ContainerAction.h"

namespace engine::actions {

class SequenceAction : public ContainerAction {
    KR_CLASS(SequenceAction, ContainerAction)

    SequenceAction() = default;
    ~SequenceAction() override;

    [[nodiscard]] bool isFinished() const override;
    void update(float dt) override;
};

}  // namespace engine::actions
