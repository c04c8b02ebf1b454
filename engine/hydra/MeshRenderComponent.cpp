#include "engine/hydra/MeshRenderComponent.h"

#include <cmath>
#include <optional>
#include <utility>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject_onLayerChanged.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/NullMaterialBinding.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::hydra::MeshRenderComponent, engine::hydra::RenderComponent,
              "engine::hydra::MeshRenderComponent")
KR_CLASS_METADATA(engine::hydra::MeshRenderComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::MeshRenderComponent>(
                      true, &engine::hydra::MeshRenderComponent::registerMessageHandlers))

namespace engine::hydra {

void MeshRenderComponent::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<MeshRenderComponent, &MeshRenderComponent::onLayerChanged>());
}

MeshRenderComponent::MeshRenderComponent() {
    setMaterial(Resources::instance().get<Material>(Material::builtinURI(Material::DefaultOpaque)));
}

MeshRenderComponent::~MeshRenderComponent() {
    m_mesh.reset();
    m_binding.reset();
}

void MeshRenderComponent::getLocalBounds(BoundingBox& out) const {
    out = m_bounds;
    if (const std::optional<Vector3<float>>& scale = getOptionalScale()) {
        for (int i = 0; i < 3; ++i) {
            const float s = std::fabs((*scale)[i]);
            out.min[i] *= s;
            out.max[i] *= s;
        }
    }
}

void MeshRenderComponent::setMaterial(const std::shared_ptr<Material>& material) {
    if (m_binding && m_binding->getMaterial() == material) {
        return;
    }
    std::shared_ptr<MaterialBinding> binding =
        material ? material->createBinding() : std::make_shared<NullMaterialBinding>();
    if (!binding) {
        binding = std::make_shared<NullMaterialBinding>();
    }
    if (m_binding) {
        for (int unit = 0; unit < MaterialBinding::kTextureUnits; ++unit) {
            binding->setTexture(unit, m_binding->getTexture(unit));
        }
    }
    m_binding = std::move(binding);
}

const std::shared_ptr<Material>& MeshRenderComponent::getMaterial() const {
    return m_binding->getMaterial();
}

void MeshRenderComponent::setMesh(std::shared_ptr<MeshResource> mesh) {
    if (mesh == m_mesh) {
        return;
    }
    m_mesh = std::move(mesh);
    m_bounds = m_mesh ? m_mesh->getBounds().value_or(BoundingBox()) : BoundingBox();
    setRenderable(m_mesh != nullptr);
}

void MeshRenderComponent::onLayerChanged(GameObject_onLayerChanged& message) {
    if (m_render_entry != nullptr) {
        m_render_entry->object_layers = message.getNewLayers();
    }
}

}  // namespace engine::hydra
