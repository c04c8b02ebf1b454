#include "engine/hydra/GameObject_onLayerChanged.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::GameObject_onLayerChanged, engine::hydra::Message,
              "engine::hydra::GameObject_onLayerChanged")
KR_CLASS_METADATA(engine::hydra::GameObject_onLayerChanged,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::GameObject_onLayerChanged>())
