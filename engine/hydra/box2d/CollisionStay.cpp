#include "engine/hydra/box2d/CollisionStay.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::box2d::CollisionStay, engine::hydra::Message,
              "engine::hydra::box2d::CollisionStay")
KR_CLASS_METADATA(engine::hydra::box2d::CollisionStay,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::box2d::CollisionStay>())
