#include "engine/hydra/RenderComponentSubSystem.h"

KR_CLASS_IMPL(engine::hydra::RenderComponentSubSystem, engine::class_base,
              "engine::hydra::RenderComponentSubSystem")
