#pragma once
// A mesh render component preset to the built-in sprite quad, the built-in transparent material and
// the built-in white texture, which it takes when it is attached (so a sprite is visible from then
// on). It plays its animated textures by itself: for each animated texture it is given it adds a
// TextureAnimationBehavior to its game object, and it destroys that behaviour when it lets the
// texture go. The default render sub-system draws it as a mesh.

#include <memory>

#include "engine/hydra/MeshRenderComponent.h"

namespace engine::hydra {

class SpriteRenderComponent : public MeshRenderComponent {
    KR_CLASS(SpriteRenderComponent, MeshRenderComponent)

    // The render component's attach, then the sprite mesh, the transparent material and the white
    // texture (default options).
    void attached(const class_base* initialData) override;
    // The behaviour that played the previous texture goes; a new one plays the new texture when it
    // animates.
    void textureChanged(int unit, const std::shared_ptr<TextureResource>& texture,
                        const std::shared_ptr<TextureResource>& previous) override;
};

}  // namespace engine::hydra
