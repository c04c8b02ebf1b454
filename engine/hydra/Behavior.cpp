#include "engine/hydra/Behavior.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::Behavior, engine::hydra::Component, "engine::hydra::Behavior")
KR_CLASS_METADATA(engine::hydra::Behavior,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::Behavior>(false))
