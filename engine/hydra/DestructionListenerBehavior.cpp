#include "engine/hydra/DestructionListenerBehavior.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::DestructionListenerBehavior, engine::hydra::Behavior,
              "engine::hydra::DestructionListenerBehavior")
KR_CLASS_METADATA(
    engine::hydra::DestructionListenerBehavior,
    engine::hydra::ClassMetadata::forComponent<engine::hydra::DestructionListenerBehavior>(false))

namespace engine::hydra {

void DestructionListenerBehavior::detached() {
    // A copy: the function may remove this behaviour's callback while it runs.
    const krlb::Function callback = m_on_destroy;
    callback();
}

}  // namespace engine::hydra
