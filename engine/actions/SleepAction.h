#pragma once
// Waits for its duration and changes nothing.

#include "engine/actions/TimedAction.h"

namespace engine::actions {

class SleepAction : public TimedAction {
    KR_CLASS(SleepAction, TimedAction)

    explicit SleepAction(float duration);
    ~SleepAction() override;
};

}  // namespace engine::actions
