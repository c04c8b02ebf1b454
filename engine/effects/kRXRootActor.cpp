/*
 * Ticks the root actor itself, then passes the same time step to its effect, if one is set.
 */
#include "engine/effects/kRXRootActor.h"

#include "engine/effects/kRXEffectResource.h"

KR_CLASS_IMPL(engine::kRXRootActor, engine::ActorBase, "engine::kRXRootActor")

namespace engine {

kRXRootActor::kRXRootActor() = default;

kRXRootActor::~kRXRootActor() = default;

void kRXRootActor::tick(float dt) {
    ActorBase::tick(dt);
    if (m_effect) {
        m_effect->update(dt);
    }
}

}  // namespace engine
