#include "engine/hydra/box2d/TriggerEnter.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::box2d::TriggerEnter, engine::hydra::Message,
              "engine::hydra::box2d::TriggerEnter")
KR_CLASS_METADATA(engine::hydra::box2d::TriggerEnter,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::box2d::TriggerEnter>())
