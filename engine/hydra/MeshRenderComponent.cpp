/*
 * Holds what is needed to draw a mesh: the mesh with a cached copy of its bounds, and a material
 * binding that also carries the textures. The constructor installs the first binding and
 * setMaterial only ever replaces it with a non-null one, which is why the other methods use
 * m_binding without a check. Material messages go through the same setMaterial, while a layer
 * change is written straight into the borrowed render-queue entry.
 */
#include "engine/hydra/MeshRenderComponent.h"

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject_GatherPropertiesMessage.h"
#include "engine/hydra/GameObject_onLayerChanged.h"
#include "engine/hydra/GatherProperties.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/Property.h"
#include "engine/hydra/SetMaterialByTypeMessage.h"
#include "engine/hydra/SetMaterialMessage.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/NullMaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::hydra::MeshRenderComponent, engine::hydra::RenderComponent,
              "engine::hydra::MeshRenderComponent")
KR_CLASS_METADATA(engine::hydra::MeshRenderComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::MeshRenderComponent>(
                      true, &engine::hydra::MeshRenderComponent::registerMessageHandlers))

namespace engine::hydra {

void MeshRenderComponent::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<MeshRenderComponent, &MeshRenderComponent::onLayerChanged>());
    out.push_back(MessageHandlerEntry::make<MeshRenderComponent, &MeshRenderComponent::onSetMaterial>());
    out.push_back(
        MessageHandlerEntry::make<MeshRenderComponent, &MeshRenderComponent::onSetMaterialByType>());
}

MeshRenderComponent::MeshRenderComponent() {
    // Gives m_binding its first value. If the built-in material does not load, setMaterial still
    // installs a NullMaterialBinding, so the component is never without one.
    setMaterial(Resources::instance().get<Material>(Material::builtinURI(Material::DefaultOpaque)));
}

MeshRenderComponent::~MeshRenderComponent() {
    // The explicit resets fix the release order, whatever the order in which the members are
    // declared.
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
    // The test for a null m_binding serves the constructor's call, when there is no binding yet. A
    // repeated material keeps the present binding object.
    if (m_binding && m_binding->getMaterial() == material) {
        return;
    }
    std::shared_ptr<MaterialBinding> binding =
        material ? material->createBinding() : std::make_shared<NullMaterialBinding>();
    // createBinding may return null, and getMaterial and setTexture would then dereference a null
    // m_binding.
    if (!binding) {
        binding = std::make_shared<NullMaterialBinding>();
    }
    if (m_binding) {
        // Textures live in the binding and not in the component, so they are copied over before
        // the old binding is let go. The units end up with the textures they had, and
        // textureChanged is not called.
        for (int unit = 0; unit < MaterialBinding::kTextureUnits; ++unit) {
            binding->setTexture(unit, m_binding->getTexture(unit));
        }
    }
    m_binding = std::move(binding);
}

void MeshRenderComponent::setMaterial(const URI& uri) {
    setMaterial(Resources::instance().get<Material>(uri));
}

const std::shared_ptr<Material>& MeshRenderComponent::getMaterial() const {
    return m_binding->getMaterial();
}

void MeshRenderComponent::setMesh(std::shared_ptr<MeshResource> mesh) {
    // Compares the pointers, not the contents: a mesh altered in place returns here and needs
    // refreshBounds instead.
    if (mesh == m_mesh) {
        return;
    }
    m_mesh = std::move(mesh);
    // A mesh that reports no bounds gets the same default box as having no mesh.
    m_bounds = m_mesh ? m_mesh->getBounds().value_or(BoundingBox()) : BoundingBox();
    // Comes last, so the mesh and its bounds are already in place when the renderable state
    // changes.
    setRenderable(m_mesh != nullptr);
}

void MeshRenderComponent::refreshBounds() {
    m_bounds = m_mesh ? m_mesh->getBounds().value_or(BoundingBox()) : BoundingBox();
}

void MeshRenderComponent::setMesh(const URI& uri) {
    setMesh(Resources::instance().get<MeshResource>(uri));
}

void MeshRenderComponent::setTexture(int unit, const std::shared_ptr<TextureResource>& texture) {
    if (unit < 0 || unit >= MaterialBinding::kTextureUnits) {
        dbg::print("MeshRenderComponent::setTexture - WARNING - there is no texture unit %d", unit);
        return;
    }
    // An owning copy keeps the old texture alive until textureChanged has received it, even if the
    // binding held the last reference.
    const std::shared_ptr<TextureResource> previous = m_binding->getTexture(unit);
    m_binding->setTexture(unit, texture);
    if (previous != texture) {
        textureChanged(unit, texture, previous);
    }
}

void MeshRenderComponent::setTexture(const URI& uri, const TextureOptions& options) {
    const std::unique_ptr<LoadOptions> loadOptions = Resources::createLoadOptions(options);
    // The manager gets a bare pointer to the options, which loadOptions owns until this function
    // returns.
    setTexture(0, Resources::instance().get<TextureResource>(uri, loadOptions.get()));
}

std::shared_ptr<TextureResource> MeshRenderComponent::getTexture(int unit) const {
    return m_binding->getTexture(unit);
}

void MeshRenderComponent::textureChanged(int /*unit*/, const std::shared_ptr<TextureResource>& /*texture*/,
                                         const std::shared_ptr<TextureResource>& /*previous*/) {}

void MeshRenderComponent::gatherProperties(GameObject_GatherPropertiesMessage& message) {
    RenderComponent::gatherProperties(message);
    Property* const category = getPropertyCategory(message, *this);
    if (category == nullptr) {
        return;
    }
    category->addChild("Mesh", std::shared_ptr<Resource>(m_mesh));
    category->addChild("Diffuse Texture", std::shared_ptr<Resource>(getTexture(0)));
    category->addChild("Opacity Texture", std::shared_ptr<Resource>(getTexture(1)));
}

void MeshRenderComponent::onSetMaterial(SetMaterialMessage& message) {
    setMaterial(message.getMaterial());
}

void MeshRenderComponent::onSetMaterialByType(SetMaterialByTypeMessage& message) {
    // This reference leads into the present binding, which setMaterial may replace. The blend mode
    // is read while the argument is being chosen, before that can happen, and the reference must
    // not be used after the call.
    const std::shared_ptr<Material>& present = getMaterial();
    if (!present) {
        return;
    }
    setMaterial(present->properties.blend_mode == 0 ? message.getOpaqueMaterial()
                                                    : message.getTransparentMaterial());
}

void MeshRenderComponent::onLayerChanged(GameObject_onLayerChanged& message) {
    if (m_render_entry != nullptr) {
        // The queue entry keeps its own copy of the layer bits, so a change on the object has to
        // be written through.
        m_render_entry->object_layers = message.getNewLayers();
    }
}

}  // namespace engine::hydra
