/*
 * Makes the animation-event message known to the class system, as a subclass of Message with
 * metadata built by forMessage.
 */
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationEvent.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::SkeletonComponent_onAnimationEvent, engine::hydra::Message,
              "engine::hydra::SkeletonComponent_onAnimationEvent")
KR_CLASS_METADATA(
    engine::hydra::SkeletonComponent_onAnimationEvent,
    engine::hydra::ClassMetadata::forMessage<engine::hydra::SkeletonComponent_onAnimationEvent>())
