/*
 * Registers the cancelled-animation message with the class system as a subclass of Message and
 * attaches the metadata that forMessage builds for it.
 */
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationCancelled.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::SkeletonComponent_onAnimationCancelled, engine::hydra::Message,
              "engine::hydra::SkeletonComponent_onAnimationCancelled")
KR_CLASS_METADATA(
    engine::hydra::SkeletonComponent_onAnimationCancelled,
    engine::hydra::ClassMetadata::forMessage<engine::hydra::SkeletonComponent_onAnimationCancelled>())
