#pragma once
// The binding of a renderable without a material: it keeps the textures set on it, so that they
// pass to the binding of the next material, and ignores every constant.

#include "engine/resources/MaterialBinding.h"

namespace engine {

class NullMaterialBinding : public MaterialBinding {
    KR_CLASS(NullMaterialBinding, MaterialBinding)

    NullMaterialBinding() = default;
    ~NullMaterialBinding() override;

    void setNamedConstant(const std::string& name, int value) override;
    void setNamedConstant(const std::string& name, float value) override;
    void setNamedConstant(const std::string& name, const Color<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector2<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector3<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector4<float>* values, std::size_t count) override;

protected:
    // For bindings of materials that have no constants.
    explicit NullMaterialBinding(std::shared_ptr<Material> material) : MaterialBinding(std::move(material)) {}
};

}  // namespace engine
