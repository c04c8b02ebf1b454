#include "engine/hydra/DynamicMessage.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::DynamicMessage, engine::hydra::Message, "engine::hydra::DynamicMessage")
KR_CLASS_METADATA(engine::hydra::DynamicMessage,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::DynamicMessage>())
