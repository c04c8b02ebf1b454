#pragma once
// The root of one spawned effect: it draws nothing, and its tick advances its effect instance, which
// it keeps alive for as long as the effect's actor tree exists.

#include <memory>

#include "engine/scene/ActorBase.h"

namespace engine {

class kRXEffectResource;

class kRXRootActor final : public ActorBase {
    KR_CLASS(kRXRootActor, ActorBase)

    kRXRootActor();
    ~kRXRootActor() override;

    // The actor's tick (actions, the script's "tick"), then the effect's update with the same time.
    void tick(float dt) override;

    void setEffect(std::shared_ptr<kRXEffectResource> effect) { m_effect = std::move(effect); }
    [[nodiscard]] const std::shared_ptr<kRXEffectResource>& getEffect() const { return m_effect; }

private:
    std::shared_ptr<kRXEffectResource> m_effect;
};

}  // namespace engine
