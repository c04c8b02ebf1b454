#pragma once
// The mark of one sub-texture of an atlas, registered under the sub-texture's URI: asking the
// resource manager for that URI yields a texture instance that shows only that part of the atlas.

#include <memory>

#include "engine/math/Matrix4.h"
#include "engine/resources/Resource.h"

namespace engine {

class OpenGLTexture;

class AtlasedTextureMarker : public Resource {
    KR_CLASS(AtlasedTextureMarker, Resource)

    // Depends on the atlas texture and on `atlasData`, the resource that holds the sub-texture
    // records, so that both live as long as the marker.
    AtlasedTextureMarker(ResourceLoader* loader, URI uri, const std::shared_ptr<OpenGLTexture>& texture,
                         const std::shared_ptr<Resource>& atlasData, const Matrix4& subTextureTransform);
    ~AtlasedTextureMarker() override;

    [[nodiscard]] const std::shared_ptr<OpenGLTexture>& getTexture() const { return m_texture; }
    // Maps UVs 0..1 onto the sub-texture's rectangle of the atlas.
    [[nodiscard]] const Matrix4& getSubTextureTransform() const { return m_sub_texture_transform; }

private:
    std::shared_ptr<OpenGLTexture> m_texture;
    Matrix4 m_sub_texture_transform;
};

}  // namespace engine
