/*
 * Registers the class with the engine and adds no method bodies, because its behaviour is
 * inherited from TransformCachingBehavior.
 */
#include "game/NativeIntroNinjaComponent.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(game::NativeIntroNinjaComponent, engine::hydra::LuaBehavior, "game::NativeIntroNinjaComponent")
KR_CLASS_METADATA(game::NativeIntroNinjaComponent,
                  engine::hydra::ClassMetadata::forComponent<game::NativeIntroNinjaComponent>(true))
