/*
 * Registers the texture class and stores UV transforms, raising the changed flag even for an equal
 * matrix.
 */
#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::TextureResource, engine::Resource, "engine::TextureResource")

namespace engine {

TextureResource::~TextureResource() = default;

void TextureResource::setUVTransform(const Matrix4& transform) {
    m_uv_transform = transform;
    m_uv_transform_changed = true;
}

}  // namespace engine
