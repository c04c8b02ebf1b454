#include "engine/hydra/box2d/TriggerCancel.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::box2d::TriggerCancel, engine::hydra::Message,
              "engine::hydra::box2d::TriggerCancel")
KR_CLASS_METADATA(engine::hydra::box2d::TriggerCancel,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::box2d::TriggerCancel>())
