#include "engine/hydra/SleepTask.h"

KR_CLASS_IMPL(engine::hydra::SleepTask, engine::hydra::TimedTask, "engine::hydra::SleepTask")

engine::hydra::SleepTask::~SleepTask() = default;
