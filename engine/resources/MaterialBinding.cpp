/*
 * Holds the textures of one binding in a fixed array of slots and hands instances of them to other
 * bindings. Copying goes through the target's virtual setTexture, so a derived kind sees each slot
 * as it is set.
 */
#include "engine/resources/MaterialBinding.h"

#include "engine/core/dbg/Print.h"
#include "engine/resources/Material.h"
#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::MaterialBinding, engine::class_base, "engine::MaterialBinding")

namespace engine {

MaterialBinding::MaterialBinding(std::shared_ptr<Material> material) : m_material(std::move(material)) {}
MaterialBinding::~MaterialBinding() = default;

void MaterialBinding::setTexture(int unit, std::shared_ptr<TextureResource> texture) {
    if (unit < 0 || unit >= kTextureUnits) {
        dbg::print("MaterialBinding::setTexture - WARNING - there is no texture unit %d", unit);
        return;
    }
    // A null texture is stored like any other and so empties the slot.
    m_textures[static_cast<std::size_t>(unit)] = std::move(texture);
}

std::shared_ptr<TextureResource> MaterialBinding::getTexture(int unit) const {
    if (unit < 0 || unit >= kTextureUnits) {
        return nullptr;
    }
    return m_textures[static_cast<std::size_t>(unit)];
}

std::shared_ptr<TextureResource> MaterialBinding::instanceOf(
    const std::shared_ptr<TextureResource>& texture) {
    if (!texture) {
        return nullptr;
    }
    std::shared_ptr<TextureResource> instance = texture->clone();
    return instance ? instance : texture;
}

void MaterialBinding::copyTexturesTo(MaterialBinding& other) const {
    cloneTexturesTo(other);
}

// Empty slots are passed on as null. When `other` is a MaterialGroup, its setTexture makes a
// further instance for each of its members.
void MaterialBinding::cloneTexturesTo(MaterialBinding& other) const {
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        other.setTexture(unit, instanceOf(m_textures[static_cast<std::size_t>(unit)]));
    }
}

}  // namespace engine
