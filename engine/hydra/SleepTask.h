#pragma once
// Waits for its duration and does nothing else.

#include "engine/hydra/TimedTask.h"

namespace engine::hydra {

class SleepTask : public TimedTask {
    KR_CLASS(SleepTask, TimedTask)

    explicit SleepTask(float duration) : TimedTask(duration) {}
    ~SleepTask() override;
};

}  // namespace engine::hydra
