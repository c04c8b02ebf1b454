#include "engine/resources/Material.h"

#include "engine/resources/MaterialBinding.h"

KR_CLASS_IMPL(engine::Material, engine::Resource, "engine::Material")

namespace engine {

Material::~Material() = default;

std::shared_ptr<MaterialBinding> Material::createMaterialBinding() {
    // A material that nobody holds through a shared pointer gives a binding without material.
    return std::make_shared<MaterialBinding>(std::static_pointer_cast<Material>(weak_from_this().lock()));
}

void Material::render(renderer::RenderBatch& /*batch*/, const renderer::RenderPassState& /*pass*/,
                      const std::vector<renderer::RenderQueueEntry*>& /*entries*/) {}

}  // namespace engine
