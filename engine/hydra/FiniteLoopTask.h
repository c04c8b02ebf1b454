#pragma once
// A loop that runs its body a given number of times: each pass ends like a LoopTask's and counts
// down the passes left; finished when none is left. A count of 0 or less still runs one step of the
// body, as its parent updates it once before asking whether it has finished.

#include <cstdint>

#include "engine/hydra/ContainerTask.h"

namespace engine::hydra {

class FiniteLoopTask : public ContainerTask {
    KR_CLASS(FiniteLoopTask, ContainerTask)

    explicit FiniteLoopTask(std::int32_t loopCount);
    ~FiniteLoopTask() override;

    [[nodiscard]] bool isFinished() const override { return m_remaining <= 0; }
    // Active, at the first child, with every pass ahead.
    void start(GameObject* object) override;
    void update(GameObject* object, TaskComponent* component, float dt) override;

    [[nodiscard]] std::int32_t getLoopCount() const { return m_loop_count; }
    [[nodiscard]] std::int32_t getLoopsRemaining() const { return m_remaining; }

private:
    std::int32_t m_loop_count;
    std::int32_t m_remaining = 0;
};

}  // namespace engine::hydra
