#pragma once
// One renderable's binding of a material: the material that made it, two texture slots (0 the
// diffuse texture, 1 the diffuse alpha texture) and the material's named shader constants. Each
// material kind of the renderer makes bindings of its own kind, which know its constants; an actor
// without a material holds a NullMaterialBinding, which still keeps the textures set on it.

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/casting/ClassInfo.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

class Material;
class TextureResource;

class MaterialBinding : public class_base {
    KR_CLASS(MaterialBinding, class_base)

    static constexpr int kTextureUnits = 2;

    ~MaterialBinding() override;

    // Slot 0 or 1; any other slot is reported and ignored.
    virtual void setTexture(int unit, std::shared_ptr<TextureResource> texture);

    // A constant of the material's shaders. Names the material lacks and values of the wrong type
    // are the material kind's to report.
    virtual void setNamedConstant(const std::string& name, int value) = 0;
    virtual void setNamedConstant(const std::string& name, float value) = 0;
    virtual void setNamedConstant(const std::string& name, const Color<float>& value) = 0;
    virtual void setNamedConstant(const std::string& name, const Vector2<float>& value) = 0;
    virtual void setNamedConstant(const std::string& name, const Vector3<float>& value) = 0;
    virtual void setNamedConstant(const std::string& name, const Vector4<float>* values,
                                  std::size_t count) = 0;

    // Gives `other` a new instance of each texture of this binding, slot by slot, so that the two
    // can set texture parameters apart; an empty slot empties the other's. Material kinds extend
    // it with what else their bindings carry over.
    virtual void copyTexturesTo(MaterialBinding& other) const;
    // What the base copyTexturesTo does, whatever the kind of this binding.
    void cloneTexturesTo(MaterialBinding& other) const;

    // Null for an empty or invalid slot.
    [[nodiscard]] std::shared_ptr<TextureResource> getTexture(int unit) const;
    [[nodiscard]] const std::shared_ptr<Material>& getMaterial() const { return m_material; }

protected:
    // A new instance of `texture` (TextureResource::clone); a texture that makes none is shared as it
    // is, having no per-use state. Null for null.
    [[nodiscard]] static std::shared_ptr<TextureResource> instanceOf(
        const std::shared_ptr<TextureResource>& texture);

    MaterialBinding() = default;
    explicit MaterialBinding(std::shared_ptr<Material> material);
    MaterialBinding(const MaterialBinding&) = delete;
    MaterialBinding& operator=(const MaterialBinding&) = delete;

    std::shared_ptr<Material> m_material;
    std::array<std::shared_ptr<TextureResource>, kTextureUnits> m_textures;
};

}  // namespace engine
