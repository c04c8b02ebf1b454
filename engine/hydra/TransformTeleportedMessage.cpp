/*
 * Registers the teleport message's class info and metadata; the class adds no fields, so its type
 * alone is the signal.
 */
#include "engine/hydra/TransformTeleportedMessage.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::TransformTeleportedMessage, engine::hydra::Message,
              "engine::hydra::TransformTeleportedMessage")
KR_CLASS_METADATA(engine::hydra::TransformTeleportedMessage,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::TransformTeleportedMessage>())
