/*
 * Registers the atlas layout class and defines its destructor out of line.
 */
#include "engine/resources/TextureAtlasData.h"

KR_CLASS_IMPL(engine::TextureAtlasData, engine::Resource, "engine::TextureAtlasData")

namespace engine {

TextureAtlasData::~TextureAtlasData() = default;

}  // namespace engine
