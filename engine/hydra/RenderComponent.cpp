#include "engine/hydra/RenderComponent.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::RenderComponent, engine::hydra::Component, "engine::hydra::RenderComponent")
// Unique: an object's one render component is the one its pointer caches.
KR_CLASS_METADATA(engine::hydra::RenderComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::RenderComponent>(true))
