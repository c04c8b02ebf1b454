#pragma once
// One actor's binding of a material: the material it was made for and the two texture units the
// actor draws with. Material kinds derive their own bindings; an actor without a material holds a
// NullMaterialBinding, which still keeps the textures set on it.

#include <array>
#include <memory>

#include "engine/core/casting/ClassInfo.h"

namespace engine {

class Material;
class TextureResource;

class MaterialBinding : public class_base {
    KR_CLASS(MaterialBinding, class_base)

    static constexpr int kTextureUnits = 2;

    MaterialBinding() = default;
    explicit MaterialBinding(std::shared_ptr<Material> material);
    ~MaterialBinding() override;

    // Unit 0 or 1; any other unit is reported and ignored.
    virtual void setTexture(int unit, std::shared_ptr<TextureResource> texture);
    // Null for an empty or invalid unit.
    [[nodiscard]] std::shared_ptr<TextureResource> getTexture(int unit) const;
    // Puts this binding's textures on the same units of `other`.
    virtual void copyTexturesTo(MaterialBinding& other) const;

    [[nodiscard]] const std::shared_ptr<Material>& getMaterial() const { return m_material; }

protected:
    std::shared_ptr<Material> m_material;
    std::array<std::shared_ptr<TextureResource>, kTextureUnits> m_textures;
};

class NullMaterialBinding final : public MaterialBinding {
    KR_CLASS(NullMaterialBinding, MaterialBinding)

    NullMaterialBinding() = default;
    ~NullMaterialBinding() override;
};

}  // namespace engine
