#include "engine/hydra/GameObject_onWillChangeHierarchy.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::GameObject_onWillChangeHierarchy, engine::hydra::Message,
              "engine::hydra::GameObject_onWillChangeHierarchy")
KR_CLASS_METADATA(engine::hydra::GameObject_onWillChangeHierarchy,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::GameObject_onWillChangeHierarchy>())
