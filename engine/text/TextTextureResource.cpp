#include "engine/text/TextTextureResource.h"

KR_CLASS_IMPL(engine::TextTextureResource, engine::Resource, "engine::TextTextureResource")

namespace engine {

TextTextureResource::~TextTextureResource() = default;

const URI& TextTextureResource::emptyURI() {
    static const URI uri("builtin", "empty_texttexture");
    return uri;
}

}  // namespace engine
