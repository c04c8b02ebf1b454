/*
 * Passes each tick's frame time on to the animation of a texture that the behaviour shares with
 * its other holders.
 */
#include "engine/hydra/TextureAnimationBehavior.h"

#include <utility>

#include "engine/hydra/ClassMetadata.h"
#include "engine/resources/TextureAnimation.h"
#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::hydra::TextureAnimationBehavior, engine::hydra::Behavior,
              "engine::hydra::TextureAnimationBehavior")
// Not unique: an object may play several textures.
KR_CLASS_METADATA(engine::hydra::TextureAnimationBehavior,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::TextureAnimationBehavior>(false))

namespace engine::hydra {

TextureAnimationBehavior::TextureAnimationBehavior() = default;

TextureAnimationBehavior::~TextureAnimationBehavior() = default;

// Gives up the share in the previous texture; a null one is allowed and leaves tick with nothing
// to do.
void TextureAnimationBehavior::setTexture(std::shared_ptr<TextureResource> texture) {
    m_texture = std::move(texture);
}

void TextureAnimationBehavior::tick(float dt, float /*alpha*/) {
    if (!m_texture) {
        return;
    }
    if (TextureAnimation* const animation = m_texture->getTextureAnimation()) {
        // The animation is the texture's, so two behaviours on one texture would each advance it.
        animation->update(dt);
    }
}

}  // namespace engine::hydra
