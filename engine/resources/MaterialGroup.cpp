/*
 * Passes textures and constants set on it to a list of member bindings, so that several can be
 * changed as one. Members receive only what is set after they join, since addBinding replays
 * nothing.
 */
#include "engine/resources/MaterialGroup.h"

#include <algorithm>

#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::MaterialGroup, engine::MaterialBinding, "engine::MaterialGroup")

namespace engine {

MaterialGroup::~MaterialGroup() = default;

void MaterialGroup::addBinding(const std::shared_ptr<MaterialBinding>& binding) {
    // Bindings are compared by pointer; a second entry of the same one would be given each texture
    // twice.
    if (!binding || std::find(m_bindings.begin(), m_bindings.end(), binding) != m_bindings.end()) {
        return;
    }
    m_bindings.push_back(binding);
}

// An unknown or null binding changes nothing, and a removed one keeps the textures it was given.
void MaterialGroup::removeBinding(const std::shared_ptr<MaterialBinding>& binding) {
    const auto found = std::find(m_bindings.begin(), m_bindings.end(), binding);
    if (found != m_bindings.end()) {
        m_bindings.erase(found);
    }
}

void MaterialGroup::setTexture(int unit, std::shared_ptr<TextureResource> texture) {
    // Checked before the loop so that a bad slot is reported once and not again by each member.
    if (unit < 0 || unit >= kTextureUnits) {
        MaterialBinding::setTexture(unit, std::move(texture));  // reports the slot
        return;
    }
    // One instance per member, so three members get three and can set texture parameters apart.
    for (const auto& member : m_bindings) {
        member->setTexture(unit, instanceOf(texture));
    }
    // Comes last because the move empties `texture`, which the loop still reads. The group's own
    // slot keeps the texture as given, and getTexture returns that one.
    MaterialBinding::setTexture(unit, std::move(texture));
}

void MaterialGroup::setNamedConstant(const std::string& name, int value) {
    forward(name, value);
}
void MaterialGroup::setNamedConstant(const std::string& name, float value) {
    forward(name, value);
}
void MaterialGroup::setNamedConstant(const std::string& name, const Color<float>& value) {
    forward(name, value);
}
void MaterialGroup::setNamedConstant(const std::string& name, const Vector2<float>& value) {
    forward(name, value);
}
void MaterialGroup::setNamedConstant(const std::string& name, const Vector3<float>& value) {
    forward(name, value);
}
void MaterialGroup::setNamedConstant(const std::string& name, const Vector4<float>* values,
                                     std::size_t count) {
    forward(name, values, count);
}

}  // namespace engine
