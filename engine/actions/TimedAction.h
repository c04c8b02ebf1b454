#pragma once
// An action that lasts a given time: finished once its remaining time is not above 0 (a NaN
// remaining time counts as finished).

#include "engine/scene/actions/Action.h"

namespace engine::actions {

class TimedAction : public Action {
    KR_CLASS(TimedAction, Action)

    explicit TimedAction(float duration);
    ~TimedAction() override;

    [[nodiscard]] bool isFinished() const override;
    // Active, with the whole duration left.
    void start() override;
    void update(float dt) override;

    [[nodiscard]] float getDuration() const { return m_duration; }
    [[nodiscard]] float getRemaining() const { return m_remaining; }

protected:
    float m_duration;
    float m_remaining;
};

}  // namespace engine::actions
