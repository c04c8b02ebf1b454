#include "engine/hydra/box2d/CollisionEnd.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::box2d::CollisionEnd, engine::hydra::Message,
              "engine::hydra::box2d::CollisionEnd")
KR_CLASS_METADATA(engine::hydra::box2d::CollisionEnd,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::box2d::CollisionEnd>())
