#pragma once
// What a texture offers when it can make per-use instances of itself: a new texture object that
// draws the same picture but keeps its own sampling parameters, UV transform and animation player.
// Material bindings copy textures through it, so that two bindings never share those settings; a
// texture without it has no per-use state and is shared as it is.

#include <memory>

namespace engine {

class TextureResource;

class TextureInstancing {
public:
    virtual ~TextureInstancing();

    // A new, independent instance of this texture.
    [[nodiscard]] virtual std::shared_ptr<TextureResource> clone() = 0;

    // A new instance of `texture` when it can make one, else `texture` itself; null for null.
    [[nodiscard]] static std::shared_ptr<TextureResource> instanceOf(
        const std::shared_ptr<TextureResource>& texture);

protected:
    TextureInstancing() = default;
    TextureInstancing(const TextureInstancing&) = default;
    TextureInstancing& operator=(const TextureInstancing&) = default;
};

}  // namespace engine
