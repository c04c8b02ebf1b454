#pragma once
// A renderable's binding of a shader material: two texture units and its own value of each of the
// material's named constants, in the material's order, starting from their defaults.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/renderer/ShaderConstantValue.h"
#include "engine/resources/MaterialBinding.h"

namespace engine {

class OpenGLShaderMaterial;

class OpenGLShaderMaterialBinding : public MaterialBinding {
    KR_CLASS(OpenGLShaderMaterialBinding, MaterialBinding)

    explicit OpenGLShaderMaterialBinding(const std::shared_ptr<OpenGLShaderMaterial>& material);
    ~OpenGLShaderMaterialBinding() override;

    void setNamedConstant(const std::string& name, int value) override;
    void setNamedConstant(const std::string& name, float value) override;
    void setNamedConstant(const std::string& name, const Color<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector2<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector3<float>& value) override;
    // The elements are copied; more than ShaderConstantArray::kMaxElements are refused.
    void setNamedConstant(const std::string& name, const Vector4<float>* values, std::size_t count) override;
    // The textures, then every named constant set on `other` by name; `other` reports the names its
    // material lacks and the values of another type, as its setters do.
    void copyTexturesTo(MaterialBinding& other) const override;

    [[nodiscard]] const std::vector<ShaderConstantValue>& getValues() const { return m_values; }
    // True until a value is set: two such bindings of one material hold the same values.
    [[nodiscard]] bool holdsDefaults() const { return m_holds_defaults; }
    // The texture of unit 0 or 1 without touching its reference count; null when empty.
    [[nodiscard]] TextureResource* textureAt(std::size_t unit) const {
        return unit < m_textures.size() ? m_textures[unit].get() : nullptr;
    }

private:
    // The index of the constant of exactly this name, in the material's and the values' order.
    [[nodiscard]] std::optional<std::size_t> indexOf(const std::string& name) const;
    void store(const std::string& name, ShaderConstantValue value);

    std::vector<ShaderConstantValue> m_values;
    bool m_holds_defaults = true;
};

}  // namespace engine
