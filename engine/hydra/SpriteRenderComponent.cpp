#include "engine/hydra/SpriteRenderComponent.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::SpriteRenderComponent, engine::hydra::MeshRenderComponent,
              "engine::hydra::SpriteRenderComponent")
KR_CLASS_METADATA(engine::hydra::SpriteRenderComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::SpriteRenderComponent>(true))
