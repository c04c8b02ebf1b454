#include "engine/hydra/WorldGlobal.h"

KR_CLASS_IMPL(engine::hydra::WorldGlobal, engine::class_base, "engine::hydra::WorldGlobal")
