#include "engine/renderer/AtlasedTextureMarker.h"

#include "engine/renderer/OpenGLTexture.h"

KR_CLASS_IMPL(engine::AtlasedTextureMarker, engine::Resource, "engine::AtlasedTextureMarker")

namespace engine {

AtlasedTextureMarker::AtlasedTextureMarker(ResourceLoader* loader, URI uri,
                                           const std::shared_ptr<OpenGLTexture>& texture,
                                           const std::shared_ptr<Resource>& atlasData,
                                           const Matrix4& subTextureTransform)
    : Resource(loader, std::move(uri)), m_texture(texture), m_sub_texture_transform(subTextureTransform) {
    addDependency(texture);
    addDependency(atlasData);
}

AtlasedTextureMarker::~AtlasedTextureMarker() = default;

}  // namespace engine
