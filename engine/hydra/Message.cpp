/*
 * Gives the message base class its runtime class info and its message metadata.
 */
#include "engine/hydra/Message.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::Message, engine::class_base, "engine::hydra::Message")
KR_CLASS_METADATA(engine::hydra::Message, engine::hydra::ClassMetadata::forMessage<engine::hydra::Message>())
