/*
 * Registers the pause message with the class system and attaches message metadata to it; its
 * behaviour is all in the header.
 */
#include "engine/hydra/pyro/PyroSetEmitterPausedMessage.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::pyro::PyroSetEmitterPausedMessage, engine::hydra::Message,
              "engine::hydra::pyro::PyroSetEmitterPausedMessage")
KR_CLASS_METADATA(
    engine::hydra::pyro::PyroSetEmitterPausedMessage,
    engine::hydra::ClassMetadata::forMessage<engine::hydra::pyro::PyroSetEmitterPausedMessage>())
