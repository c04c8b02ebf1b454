/*
 * Sets up the class entry of the animation-started message, with Message as its base and
 * forMessage supplying the metadata.
 */
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationStarted.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::SkeletonComponent_onAnimationStarted, engine::hydra::Message,
              "engine::hydra::SkeletonComponent_onAnimationStarted")
KR_CLASS_METADATA(
    engine::hydra::SkeletonComponent_onAnimationStarted,
    engine::hydra::ClassMetadata::forMessage<engine::hydra::SkeletonComponent_onAnimationStarted>())
