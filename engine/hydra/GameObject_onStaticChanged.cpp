#include "engine/hydra/GameObject_onStaticChanged.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::GameObject_onStaticChanged, engine::hydra::Message,
              "engine::hydra::GameObject_onStaticChanged")
KR_CLASS_METADATA(engine::hydra::GameObject_onStaticChanged,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::GameObject_onStaticChanged>())
