/*
 * Supplies the class registration of the will-stop message: its base Message, its full name and
 * the metadata that forMessage makes for it.
 */
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationWillStop.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::SkeletonComponent_onAnimationWillStop, engine::hydra::Message,
              "engine::hydra::SkeletonComponent_onAnimationWillStop")
KR_CLASS_METADATA(
    engine::hydra::SkeletonComponent_onAnimationWillStop,
    engine::hydra::ClassMetadata::forMessage<engine::hydra::SkeletonComponent_onAnimationWillStop>())
