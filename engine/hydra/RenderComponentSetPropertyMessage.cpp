#include "engine/hydra/RenderComponentSetPropertyMessage.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::RenderComponentSetPropertyMessage, engine::hydra::Message,
              "engine::hydra::RenderComponentSetPropertyMessage")
KR_CLASS_METADATA(
    engine::hydra::RenderComponentSetPropertyMessage,
    engine::hydra::ClassMetadata::forMessage<engine::hydra::RenderComponentSetPropertyMessage>())
