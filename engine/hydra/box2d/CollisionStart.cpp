#include "engine/hydra/box2d/CollisionStart.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::box2d::CollisionStart, engine::hydra::Message,
              "engine::hydra::box2d::CollisionStart")
KR_CLASS_METADATA(engine::hydra::box2d::CollisionStart,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::box2d::CollisionStart>())
