#include "engine/hydra/GameObject_GatherPropertiesMessage.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::GameObject_GatherPropertiesMessage, engine::hydra::Message,
              "engine::hydra::GameObject_GatherPropertiesMessage")
KR_CLASS_METADATA(
    engine::hydra::GameObject_GatherPropertiesMessage,
    engine::hydra::ClassMetadata::forMessage<engine::hydra::GameObject_GatherPropertiesMessage>())
