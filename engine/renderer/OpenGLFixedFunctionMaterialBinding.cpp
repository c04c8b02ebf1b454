/*
 * Keeps the constant values and bone palette that one renderable uses with a shared fixed-function
 * material. The constructor copies the material's defaults, and the single-value setters all go
 * through store, which finds the slot by name and refuses a value of another type. The array
 * setter maintains the palette and a serial number, which the material's drawMesh hands to the
 * skinned vertex buffer.
 */
#include "engine/renderer/OpenGLFixedFunctionMaterialBinding.h"

#include <algorithm>
#include <utility>

#include "engine/core/dbg/Print.h"

KR_CLASS_IMPL(engine::OpenGLFixedFunctionMaterialBinding, engine::MaterialBinding,
              "engine::OpenGLFixedFunctionMaterialBinding")

namespace engine {

namespace {

const OpenGLFixedFunctionMaterial& materialOf(const std::shared_ptr<Material>& material) {
    // The downcast is unchecked; it holds because the constructor accepts no other kind of
    // material.
    return static_cast<const OpenGLFixedFunctionMaterial&>(*material);
}

}  // namespace

OpenGLFixedFunctionMaterialBinding::OpenGLFixedFunctionMaterialBinding(
    const std::shared_ptr<OpenGLFixedFunctionMaterial>& material)
    : MaterialBinding(material) {
    const auto& constants = material->getNamedConstants();
    for (std::size_t i = 0; i < constants.size(); ++i) {
        // Besides the starting value, this fixes the type that store will accept for the slot.
        m_values[i] = constants[i].default_value;
    }
}

OpenGLFixedFunctionMaterialBinding::~OpenGLFixedFunctionMaterialBinding() = default;

// Slots are searched in order, so if two share a name only the first is ever set. An empty name
// never matches.
void OpenGLFixedFunctionMaterialBinding::store(const std::string& name, ShaderConstantValue value) {
    const OpenGLFixedFunctionMaterial& material = materialOf(m_material);
    const auto& constants = material.getNamedConstants();
    for (std::size_t i = 0; i < constants.size(); ++i) {
        if (constants[i].name.empty() || constants[i].name != name) {
            continue;
        }
        // Types must match exactly, with no conversion: passing the int 1 to a constant with a
        // float default compares index 0 with index 1, prints the warning and keeps the old value.
        if (m_values[i].index() != value.index()) {
            dbg::print(
                "OpenGLFixedFunctionMaterialBinding::setNamedConstant - '%s' does not expect an '%s' value",
                name.c_str(), shaderConstantTypeName(value.index()));
            return;
        }
        m_values[i] = std::move(value);
        return;
    }
    dbg::print(
        "OpenGLFixedFunctionMaterialBinding::setNamedConstant - '%s' not a valid constant for material '%s'",
        name.c_str(), material.properties.name.c_str());
}

void OpenGLFixedFunctionMaterialBinding::setNamedConstant(const std::string& name, int value) {
    // The cast selects the 32-bit integer alternative of ShaderConstantValue.
    store(name, static_cast<std::int32_t>(value));
}
void OpenGLFixedFunctionMaterialBinding::setNamedConstant(const std::string& name, float value) {
    store(name, value);
}
void OpenGLFixedFunctionMaterialBinding::setNamedConstant(const std::string& name,
                                                          const Color<float>& value) {
    store(name, value);
}
void OpenGLFixedFunctionMaterialBinding::setNamedConstant(const std::string& name,
                                                          const Vector2<float>& value) {
    store(name, value);
}
void OpenGLFixedFunctionMaterialBinding::setNamedConstant(const std::string& name,
                                                          const Vector3<float>& value) {
    store(name, value);
}
void OpenGLFixedFunctionMaterialBinding::setNamedConstant(const std::string& name,
                                                          const Vector4<float>* values, std::size_t count) {
    if (name != "bone_matrices") {
        return;
    }
    // Null counts as an empty palette whatever count says, so the comparison and the assignment
    // below never read through it.
    if (values == nullptr) {
        count = 0;
    }
    // A pose that holds still hands the same rows every frame: nothing to blend again.
    if (count == m_palette.size() && std::equal(m_palette.begin(), m_palette.end(), values)) {
        return;
    }
    m_palette.assign(values, values + count);
    // The serial moves only when the rows were replaced, so an unchanged serial means an unchanged
    // pose.
    ++m_palette_serial;
}

renderer::SkinnedVertexBuffer& OpenGLFixedFunctionMaterialBinding::skinnedVertices() {
    // Made on demand, so bindings that never draw a skinned mesh carry no buffer.
    if (!m_skinned) {
        m_skinned = std::make_unique<renderer::SkinnedVertexBuffer>();
    }
    return *m_skinned;
}

void OpenGLFixedFunctionMaterialBinding::copyTexturesTo(MaterialBinding& other) const {
    MaterialBinding::copyTexturesTo(other);
    const auto& constants = materialOf(m_material).getNamedConstants();
    for (std::size_t i = 0; i < constants.size(); ++i) {
        const std::string& name = constants[i].name;
        // An empty name marks an unused slot, which has nothing to copy. The bone palette is not
        // passed on by this loop either.
        if (name.empty()) {
            continue;
        }
        setNamedConstantOn(other, name, m_values[i]);
    }
}

}  // namespace engine
