#include "engine/hydra/box2d/TriggerExit.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::box2d::TriggerExit, engine::hydra::Message, "engine::hydra::box2d::TriggerExit")
KR_CLASS_METADATA(engine::hydra::box2d::TriggerExit,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::box2d::TriggerExit>())
