#include "engine/hydra/Task.h"

KR_CLASS_IMPL(engine::hydra::Task, engine::class_base, "engine::hydra::Task")
