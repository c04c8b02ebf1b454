#pragma once
// Runs its children side by side; finished when every child is (an empty split at once). A child
// that has finished is not updated again until the split is stopped and started anew.

#include "engine/scene/actions/ContainerAction.h"

namespace engine::actions {

class SplitAction : public ContainerAction {
    KR_CLASS(SplitAction, ContainerAction)

    SplitAction() = default;
    ~SplitAction() override;

    [[nodiscard]] bool isFinished() const override;
    void update(float dt) override;
};

}  // namespace engine::actions
