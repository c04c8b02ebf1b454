#include "engine/hydra/GameObject_onOwnerChanged.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::GameObject_onOwnerChanged, engine::hydra::Message,
              "engine::hydra::GameObject_onOwnerChanged")
KR_CLASS_METADATA(engine::hydra::GameObject_onOwnerChanged,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::GameObject_onOwnerChanged>())
