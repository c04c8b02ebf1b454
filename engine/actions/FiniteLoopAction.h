#pragma once
// Runs its children in sequence a given number of times; a count of 0 or less is finished at once.

#include "engine/scene/actions/ContainerAction.h"

namespace engine::actions {

class FiniteLoopAction : public ContainerAction {
    KR_CLASS(FiniteLoopAction, ContainerAction)

    explicit FiniteLoopAction(int count);
    ~FiniteLoopAction() override;

    [[nodiscard]] bool isFinished() const override;
    // Active, index 0, and the full count again.
    void start() override;
    void update(float dt) override;

    [[nodiscard]] int getLoopCount() const { return m_loop_count; }
    [[nodiscard]] int getLoopsLeft() const { return m_loops_left; }

private:
    int m_loop_count;
    int m_loops_left;
};

}  // namespace engine::actions
