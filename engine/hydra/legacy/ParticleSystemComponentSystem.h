#pragma once
// The system of the legacy particle components: it makes them in the world's pool and runs their
// frame at variable phase 209. A world has it only when it is added.

#include "engine/hydra/IterativeCollectionComponentSystem.h"
#include "engine/hydra/legacy/ParticleSystemComponent.h"

namespace engine::hydra::legacy {

class ParticleSystemComponentSystem
    : public IterativeCollectionComponentSystem<
          ParticleSystemComponentSystem, ParticleSystemComponent, ComponentClasses<ParticleSystemComponent>,
          UpdatePairing<ParticleSystemComponent, &ParticleSystemComponent::onParticlesUpdate, 209>> {
    KR_CLASS(ParticleSystemComponentSystem, ComponentSystem)

    static constexpr std::uint32_t kUpdatePhase = 209;
};

}  // namespace engine::hydra::legacy
