#pragma once
// A renderable's binding of a fixed-function material: two texture slots and its own value of each
// of the material's five constant slots, starting from the material's defaults. A value is only ever
// replaced by one of the same type, so the drawing functions can rely on the defaults' types.

#include <array>
#include <memory>
#include <string>

#include "engine/renderer/OpenGLFixedFunctionMaterial.h"
#include "engine/renderer/ShaderConstantValue.h"
#include "engine/resources/MaterialBinding.h"

namespace engine {

class OpenGLFixedFunctionMaterialBinding : public MaterialBinding {
    KR_CLASS(OpenGLFixedFunctionMaterialBinding, MaterialBinding)

    explicit OpenGLFixedFunctionMaterialBinding(const std::shared_ptr<OpenGLFixedFunctionMaterial>& material);
    ~OpenGLFixedFunctionMaterialBinding() override;

    void setNamedConstant(const std::string& name, int value) override;
    void setNamedConstant(const std::string& name, float value) override;
    void setNamedConstant(const std::string& name, const Color<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector2<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector3<float>& value) override;
    // Fixed-function materials have no array constants: ignored.
    void setNamedConstant(const std::string& name, const Vector4<float>* values, std::size_t count) override;
    // The textures, then each named constant of this binding's material by name and type.
    void copyTexturesTo(MaterialBinding& other) const override;

    [[nodiscard]] const ShaderConstantValue& value(std::size_t slot) const { return m_values[slot]; }
    // The texture of slot 0 or 1 without touching its reference count; null when empty.
    [[nodiscard]] TextureResource* textureAt(std::size_t unit) const {
        return unit < m_textures.size() ? m_textures[unit].get() : nullptr;
    }

private:
    void store(const std::string& name, ShaderConstantValue value);

    std::array<ShaderConstantValue, OpenGLFixedFunctionMaterial::kConstantSlots> m_values;
};

}  // namespace engine
