#pragma once
// A binding that stands for several: textures and constants set on it reach every member, so that
// one call reaches all the parts of a model. Each member gets its own instance of a texture.

#include <memory>
#include <vector>

#include "engine/resources/MaterialBinding.h"

namespace engine {

class MaterialGroup : public MaterialBinding {
    KR_CLASS(MaterialGroup, MaterialBinding)

    MaterialGroup() = default;
    ~MaterialGroup() override;

    // Appended unless that very binding is a member already; null is ignored.
    void addBinding(const std::shared_ptr<MaterialBinding>& binding);
    void removeBinding(const std::shared_ptr<MaterialBinding>& binding);
    void clearBindings() { m_bindings.clear(); }
    [[nodiscard]] const std::vector<std::shared_ptr<MaterialBinding>>& getBindings() const {
        return m_bindings;
    }

    // Keeps `texture` in the group's own slot and hands each member a new instance of it.
    void setTexture(int unit, std::shared_ptr<TextureResource> texture) override;

    void setNamedConstant(const std::string& name, int value) override;
    void setNamedConstant(const std::string& name, float value) override;
    void setNamedConstant(const std::string& name, const Color<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector2<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector3<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector4<float>* values, std::size_t count) override;

private:
    template <class... Value>
    void forward(const std::string& name, const Value&... value) {
        for (const auto& member : m_bindings) {
            member->setNamedConstant(name, value...);
        }
    }

    std::vector<std::shared_ptr<MaterialBinding>> m_bindings;
};

}  // namespace engine
