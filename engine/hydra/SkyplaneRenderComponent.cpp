#include "engine/hydra/SkyplaneRenderComponent.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject_onLayerChanged.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/NullMaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::hydra::SkyplaneRenderComponent, engine::hydra::RenderComponent,
              "engine::hydra::SkyplaneRenderComponent")
KR_CLASS_METADATA(engine::hydra::SkyplaneRenderComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::SkyplaneRenderComponent>(
                      true, &engine::hydra::SkyplaneRenderComponent::registerMessageHandlers))

namespace engine::hydra {

void SkyplaneRenderComponent::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(
        MessageHandlerEntry::make<SkyplaneRenderComponent, &SkyplaneRenderComponent::onLayerChanged>());
}

SkyplaneRenderComponent::SkyplaneRenderComponent() = default;

SkyplaneRenderComponent::~SkyplaneRenderComponent() = default;

void SkyplaneRenderComponent::getLocalBounds(BoundingBox& out) const {
    out = BoundingBox();
}

void SkyplaneRenderComponent::setTexture(const std::shared_ptr<TextureResource>& texture) {
    if (!m_binding) {
        const std::shared_ptr<Material> material =
            Resources::instance().get<Material>(Material::builtinURI(Material::DefaultSkyPlane));
        m_binding = material ? material->createBinding() : nullptr;
        if (!m_binding) {
            m_binding = std::make_shared<NullMaterialBinding>();
        }
    }
    m_binding->setTexture(0, texture);
    setRenderable(texture != nullptr);
}

void SkyplaneRenderComponent::setTexture(const URI& uri, const TextureOptions& options) {
    const std::unique_ptr<LoadOptions> loadOptions = Resources::createLoadOptions(options);
    setTexture(Resources::instance().get<TextureResource>(uri, loadOptions.get()));
}

std::shared_ptr<TextureResource> SkyplaneRenderComponent::getTexture() const {
    return m_binding ? m_binding->getTexture(0) : nullptr;
}

void SkyplaneRenderComponent::onLayerChanged(GameObject_onLayerChanged& message) {
    if (m_render_entry != nullptr) {
        m_render_entry->object_layers = message.getNewLayers();
    }
}

}  // namespace engine::hydra
