/*
 * Ties the animation-stopped message into the class system under its full name, deriving from
 * Message, with metadata from forMessage.
 */
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationStopped.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::SkeletonComponent_onAnimationStopped, engine::hydra::Message,
              "engine::hydra::SkeletonComponent_onAnimationStopped")
KR_CLASS_METADATA(
    engine::hydra::SkeletonComponent_onAnimationStopped,
    engine::hydra::ClassMetadata::forMessage<engine::hydra::SkeletonComponent_onAnimationStopped>())
