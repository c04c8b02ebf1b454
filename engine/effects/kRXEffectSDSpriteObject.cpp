/*
 * Loads the tracks and children through the base class, then requests the texture of the sprite's
 * image.
 */
#include "engine/effects/kRXEffectSDSpriteObject.h"

#include <string>

#include "engine/core/URI.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/serialization/protobuf/krx.pb.h"

namespace engine {

kRXEffectSDSpriteObject::~kRXEffectSDSpriteObject() = default;

void kRXEffectSDSpriteObject::load(const serialization::protobuf::krx::EffectObject& message) {
    kRXEffectSDObject::load(message);
    // An object without a sprite part gives an empty name, so the request is for the bare prefix.
    const std::string image = message.has_sprite() ? message.sprite().image() : std::string();
    m_texture = Resources::instance().get<TextureResource>(URI(std::string(kImagePrefix) + image));
}

}  // namespace engine
