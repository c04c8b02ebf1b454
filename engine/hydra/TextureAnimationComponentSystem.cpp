/*
 * Only registers the class and its metadata; making and ticking the behaviours comes from the base
 * template the header sets up.
 */
#include "engine/hydra/TextureAnimationComponentSystem.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::TextureAnimationComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::TextureAnimationComponentSystem")
KR_CLASS_METADATA(engine::hydra::TextureAnimationComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::TextureAnimationComponentSystem>())
