#pragma once
// A task that lasts a given time: every update spends its step time, and the task is finished once
// no time is left (a NaN remaining time counts as none). A duration of 0 or less finishes in the
// first update.

#include "engine/hydra/Task.h"

namespace engine::hydra {

class TimedTask : public Task {
    KR_CLASS(TimedTask, Task)

    explicit TimedTask(float duration);
    ~TimedTask() override;

    [[nodiscard]] bool isFinished() const override { return !(getRemaining() > 0.0F); }
    // Active, with the whole duration left.
    void start(GameObject* object) override;
    void update(GameObject* object, TaskComponent* component, float dt) override;
    void stop() override {
        leavePackedStep();
        m_active = false;
    }

    [[nodiscard]] float getDuration() const { return m_duration; }
    [[nodiscard]] float getRemaining() const { return isSteppedPacked() ? packedRemaining() : m_remaining; }

protected:
    // The remaining time the task system's packed step holds.
    [[nodiscard]] float packedRemaining() const;

    float m_duration;
    float m_remaining;
};

}  // namespace engine::hydra
