#pragma once
// The layout of a texture atlas, read from the ".atlas" file beside the atlas texture: for the URI
// of every sub-texture, the transform that takes the sub-texture's texture coordinates into the
// atlas. The renderer's texture loader files one view of the atlas texture per entry under the
// entry's URI.

#include <map>

#include "engine/math/Matrix4.h"
#include "engine/resources/Resource.h"

namespace engine {

class TextureAtlasData : public Resource {
    KR_CLASS(TextureAtlasData, Resource)

    using SubTextures = std::map<URI, Matrix4>;

    TextureAtlasData(ResourceLoader* loader, URI uri) : Resource(loader, std::move(uri)) {}
    ~TextureAtlasData() override;

    // In the order of the URIs.
    [[nodiscard]] const SubTextures& getSubTextures() const { return m_sub_textures; }
    [[nodiscard]] SubTextures& getSubTextures() { return m_sub_textures; }

private:
    SubTextures m_sub_textures;
};

}  // namespace engine
