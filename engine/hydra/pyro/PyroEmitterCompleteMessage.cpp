/*
 * Registers the completion message's class and its message metadata with the entity core, while
 * its constructors and accessors are inline in the header.
 */
#include "engine/hydra/pyro/PyroEmitterCompleteMessage.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/pyro/PyroEmitter.h"

KR_CLASS_IMPL(engine::hydra::pyro::PyroEmitterCompleteMessage, engine::hydra::Message,
              "engine::hydra::pyro::PyroEmitterCompleteMessage")
KR_CLASS_METADATA(engine::hydra::pyro::PyroEmitterCompleteMessage,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::pyro::PyroEmitterCompleteMessage>())
