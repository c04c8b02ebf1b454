#pragma once
// A material for tests of the resource and scene layers without a renderer: its bindings record
// every constant set on them as a line of text ("i32 name 3"), and apply and render record
// nothing.

#include <memory>
#include <string>
#include <vector>

#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"

namespace kr::test {

class RecordingMaterialBinding final : public engine::MaterialBinding {
public:
    explicit RecordingMaterialBinding(std::shared_ptr<engine::Material> material)
        : MaterialBinding(std::move(material)) {}

    void setNamedConstant(const std::string& name, int value) override;
    void setNamedConstant(const std::string& name, float value) override;
    void setNamedConstant(const std::string& name, const Color<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector2<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector3<float>& value) override;
    void setNamedConstant(const std::string& name, const Vector4<float>* values, std::size_t count) override;

    std::vector<std::string> constants;
};

class RecordingMaterial final : public engine::Material {
public:
    explicit RecordingMaterial(engine::ResourceLoader* loader = nullptr, engine::URI uri = engine::URI())
        : Material(loader, std::move(uri)) {}

    [[nodiscard]] std::shared_ptr<engine::MaterialBinding> createBinding() override;
    void apply(engine::renderer::RenderBatch& batch, const engine::renderer::RenderPassState& pass,
               const engine::MaterialBinding& binding) override;
    void render(engine::renderer::RenderBatch& batch, const engine::renderer::RenderPassState& pass,
                const std::vector<engine::renderer::RenderQueueEntry*>& entries) override;
    [[nodiscard]] std::shared_ptr<engine::Material> clone() override;
};

}  // namespace kr::test
