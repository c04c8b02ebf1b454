#pragma once
// Plays the animation of one texture: each frame's tick advances the texture's animation player by
// the frame time. Sprites add one to their game object when they are given an animated texture and
// destroy it when they let that texture go; an object may hold several. The world's
// TextureAnimationComponentSystem makes them and ticks them at variable phase 208, before anything
// of the frame is drawn.

#include <memory>

#include "engine/hydra/Behavior.h"

namespace engine {
class TextureResource;
}

namespace engine::hydra {

class TextureAnimationBehavior : public Behavior {
    KR_CLASS(TextureAnimationBehavior, Behavior)

    TextureAnimationBehavior();
    ~TextureAnimationBehavior() override;

    void setTexture(std::shared_ptr<TextureResource> texture);
    [[nodiscard]] const std::shared_ptr<TextureResource>& getTexture() const { return m_texture; }

    // Advances the texture's animation by dt; nothing without a texture or for one that does not
    // animate. Alpha is not used.
    void tick(float dt, float alpha);

private:
    std::shared_ptr<TextureResource> m_texture;
};

}  // namespace engine::hydra
