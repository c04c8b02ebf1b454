#include "engine/hydra/GameObject_onComponentRemoved.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::GameObject_onComponentRemoved, engine::hydra::Message,
              "engine::hydra::GameObject_onComponentRemoved")
KR_CLASS_METADATA(engine::hydra::GameObject_onComponentRemoved,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::GameObject_onComponentRemoved>())
