/*
 * Keeps a value for each named constant of the material at the constant's own position, so one
 * index found by name serves both lists. The setters go through store, which checks the name and
 * the value's type; the array setter first tries to refill the array already held. An accepted
 * value clears the flag that lets copyTexturesTo skip the constants.
 */
#include "engine/renderer/OpenGLShaderMaterialBinding.h"

#include <optional>
#include <utility>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLShaderMaterial.h"

KR_CLASS_IMPL(engine::OpenGLShaderMaterialBinding, engine::MaterialBinding,
              "engine::OpenGLShaderMaterialBinding")

namespace engine {

OpenGLShaderMaterialBinding::OpenGLShaderMaterialBinding(
    const std::shared_ptr<OpenGLShaderMaterial>& material)
    : MaterialBinding(material) {
    // The values are copies in the material's order. Adding, removing or reordering the material's
    // constants after this point would pair values with the wrong names.
    const auto& constants = material->getNamedConstants();
    m_values.reserve(constants.size());
    for (const auto& constant : constants) {
        m_values.push_back(constant.default_value);
    }
}

OpenGLShaderMaterialBinding::~OpenGLShaderMaterialBinding() = default;

// A linear search that stops at the shorter of the two lists, so the index is valid in both.
// Unnamed constants are passed over, so an empty name finds nothing; of two equal names the first
// wins.
std::optional<std::size_t> OpenGLShaderMaterialBinding::indexOf(const std::string& name) const {
    const auto& constants = static_cast<const OpenGLShaderMaterial&>(*m_material).getNamedConstants();
    for (std::size_t i = 0; i < constants.size() && i < m_values.size(); ++i) {
        if (!constants[i].name.empty() && constants[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

void OpenGLShaderMaterialBinding::store(const std::string& name, ShaderConstantValue value) {
    const auto& material = static_cast<const OpenGLShaderMaterial&>(*m_material);
    const std::optional<std::size_t> index = indexOf(name);
    if (!index) {
        dbg::print(
            "OpenGLShaderMaterialBinding::setNamedConstant - '%s' not a valid constant for material '%s'",
            name.c_str(), material.properties.name.c_str());
        return;
    }
    // The default fixes the type for good: a constant whose default is a float refuses an integer,
    // as the variant alternatives differ, and no conversion is tried. A refused value leaves the
    // old one and the flag untouched.
    if (material.getNamedConstants()[*index].default_value.index() != value.index()) {
        dbg::print("OpenGLShaderMaterialBinding::setNamedConstant - '%s' does not expect an '%s' value",
                   name.c_str(), shaderConstantTypeName(value.index()));
        return;
    }
    m_values[*index] = std::move(value);
    // Cleared even when the new value equals the default, since the flag tells whether a value was
    // set, not whether it differs.
    m_holds_defaults = false;
}

void OpenGLShaderMaterialBinding::setNamedConstant(const std::string& name, int value) {
    store(name, static_cast<std::int32_t>(value));
}
void OpenGLShaderMaterialBinding::setNamedConstant(const std::string& name, float value) {
    store(name, value);
}
void OpenGLShaderMaterialBinding::setNamedConstant(const std::string& name, const Color<float>& value) {
    store(name, value);
}
void OpenGLShaderMaterialBinding::setNamedConstant(const std::string& name, const Vector2<float>& value) {
    store(name, value);
}
void OpenGLShaderMaterialBinding::setNamedConstant(const std::string& name, const Vector3<float>& value) {
    store(name, value);
}
void OpenGLShaderMaterialBinding::setNamedConstant(const std::string& name, const Vector4<float>* values,
                                                   std::size_t count) {
    // Checked before any lookup, so a refused array changes nothing. A null pointer passes only
    // with a count of zero, which sets an empty array.
    if (count > ShaderConstantArray::kMaxElements || (values == nullptr && count != 0)) {
        dbg::print(
            "OpenGLShaderMaterialBinding::setNamedConstant - WARNING - '%s' refuses %zu elements "
            "(at most %zu)",
            name.c_str(), count, ShaderConstantArray::kMaxElements);
        return;
    }
    // Palettes are set again for every draw: an array already held takes the values into its own
    // storage, which then stops growing.
    if (const std::optional<std::size_t> index = indexOf(name)) {
        if (auto* const held = std::get_if<ShaderConstantArray>(&m_values[*index])) {
            const auto& material = static_cast<const OpenGLShaderMaterial&>(*m_material);
            // The same type rule as in store, which this path bypasses; it therefore has to clear
            // the flag itself.
            if (std::holds_alternative<ShaderConstantArray>(
                    material.getNamedConstants()[*index].default_value)) {
                held->elements.assign(values, values + count);
                m_holds_defaults = false;
                return;
            }
        }
    }
    ShaderConstantArray array;
    if (count != 0) {
        array.elements.assign(values, values + count);
    }
    // Reached when no array is held under this name; store then reports the unknown name or the
    // wrong type.
    store(name, std::move(array));
}

void OpenGLShaderMaterialBinding::copyTexturesTo(MaterialBinding& other) const {
    MaterialBinding::copyTexturesTo(other);
    const auto& constants = static_cast<const OpenGLShaderMaterial&>(*m_material).getNamedConstants();
    // Every named value is offered once one was set; a binding whose material lacks one reports it
    // through its own setter, so a renderable that lost a value on its way to another material can be
    // found. A binding that still holds its material's defaults has nothing to lose.
    if (m_holds_defaults) {
        return;
    }
    for (std::size_t i = 0; i < constants.size() && i < m_values.size(); ++i) {
        const std::string& name = constants[i].name;
        if (!name.empty()) {
            setNamedConstantOn(other, name, m_values[i]);
        }
    }
}

}  // namespace engine
