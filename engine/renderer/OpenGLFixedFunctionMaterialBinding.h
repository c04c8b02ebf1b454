#pragma once
// A renderable's binding of a fixed-function material: two texture slots and its own value of each
// of the material's five constant slots, starting from the material's defaults. A value is only ever
// replaced by one of the same type, so the drawing functions can rely on the defaults' types.
//
// Every fixed-function binding also takes a skinned mesh's bone palette, "bone_matrices" (three rows
// of four floats a bone, as the ES 2.0 materials take it), and keeps the vertex buffer the palette's
// blend is drawn from (SkinnedVertexBuffer), so that one binding serves one skinned entry.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Vector4.h"
#include "engine/renderer/OpenGLFixedFunctionMaterial.h"
#include "engine/renderer/ShaderConstantValue.h"
#include "engine/renderer/SkinnedVertexBuffer.h"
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
    // "bone_matrices" sets the palette (count rows; null or none empties it); the fixed-function
    // materials have no other array constant, so any other name is ignored.
    void setNamedConstant(const std::string& name, const Vector4<float>* values, std::size_t count) override;
    // The textures, then each named constant of this binding's material by name and type.
    void copyTexturesTo(MaterialBinding& other) const override;

    [[nodiscard]] const ShaderConstantValue& value(std::size_t slot) const { return m_values[slot]; }
    // The texture of slot 0 or 1 without touching its reference count; null when empty.
    [[nodiscard]] TextureResource* textureAt(std::size_t unit) const {
        return unit < m_textures.size() ? m_textures[unit].get() : nullptr;
    }

    // The bone palette, and a number that changes whenever its rows do.
    [[nodiscard]] std::span<const Vector4<float>> palette() const { return m_palette; }
    [[nodiscard]] std::uint64_t paletteSerial() const { return m_palette_serial; }
    // The buffer skinned draws of this binding go through; made on first use.
    [[nodiscard]] renderer::SkinnedVertexBuffer& skinnedVertices();

private:
    void store(const std::string& name, ShaderConstantValue value);

    std::array<ShaderConstantValue, OpenGLFixedFunctionMaterial::kConstantSlots> m_values;
    std::vector<Vector4<float>> m_palette;
    std::uint64_t m_palette_serial = 0;
    std::unique_ptr<renderer::SkinnedVertexBuffer> m_skinned;
};

}  // namespace engine
