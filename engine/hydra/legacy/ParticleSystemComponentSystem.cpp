/*
 * Defines the system's class data with ComponentSystem as its parent, passing over the collection
 * template that the class actually derives from.
 */
#include "engine/hydra/legacy/ParticleSystemComponentSystem.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::legacy::ParticleSystemComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::legacy::ParticleSystemComponentSystem")
KR_CLASS_METADATA(
    engine::hydra::legacy::ParticleSystemComponentSystem,
    engine::hydra::ClassMetadata::forObject<engine::hydra::legacy::ParticleSystemComponentSystem>())
