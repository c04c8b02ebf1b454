/*
 * Gives a texture's user a separate instance where the texture can make one, and the shared
 * texture otherwise.
 */
#include "engine/resources/TextureInstancing.h"

#include "engine/resources/TextureResource.h"

namespace engine {

TextureInstancing::~TextureInstancing() = default;

std::shared_ptr<TextureResource> TextureInstancing::instanceOf(
    const std::shared_ptr<TextureResource>& texture) {
    // The cast looks at the object's real type, and a null texture also gives null.
    auto* const instancing = dynamic_cast<TextureInstancing*>(texture.get());
    if (instancing == nullptr) {
        return texture;
    }
    std::shared_ptr<TextureResource> instance = instancing->clone();
    // A clone that comes back null falls back to sharing.
    return instance ? instance : texture;
}

}  // namespace engine
