#pragma once
// Runs its children in sequence, over and over; never finished. After the last child has finished
// the loop stops and restarts itself, and the children start again in the next update, never twice
// in one.

#include "engine/scene/actions/ContainerAction.h"

namespace engine::actions {

class LoopAction : public ContainerAction {
    KR_CLASS(LoopAction, ContainerAction)

    LoopAction() = default;
    ~LoopAction() override;

    [[nodiscard]] bool isFinished() const override;
    void update(float dt) override;
};

}  // namespace engine::actions
