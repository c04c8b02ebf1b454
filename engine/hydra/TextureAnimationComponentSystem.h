#pragma once
// The system of the texture-animation behaviours: it makes them, ticks each at variable phase 208
// (after the fixed steps, before the render components are captured and drawn, so that the frame a
// tick picks is the one drawn), and drops removed ones at fixed phase 150. A world has one: its
// render component system adds it when the world has none.

#include "engine/hydra/IterativeCollectionComponentSystem.h"
#include "engine/hydra/TextureAnimationBehavior.h"

namespace engine::hydra {

class TextureAnimationComponentSystem
    : public IterativeCollectionComponentSystem<
          TextureAnimationComponentSystem, TextureAnimationBehavior,
          ComponentClasses<TextureAnimationBehavior>,
          UpdatePairing<TextureAnimationBehavior, &TextureAnimationBehavior::tick, 208>> {
    KR_CLASS(TextureAnimationComponentSystem, ComponentSystem)

    static constexpr std::uint32_t kTickPhase = 208;
};

}  // namespace engine::hydra
