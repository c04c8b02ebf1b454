#include "engine/hydra/box2d/JointBroke.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::box2d::JointBroke, engine::hydra::Message, "engine::hydra::box2d::JointBroke")
KR_CLASS_METADATA(engine::hydra::box2d::JointBroke,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::box2d::JointBroke>())
