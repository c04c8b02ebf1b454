/*
 * Draws the meshes of a skeleton instance and decides which material binding each mesh draws with.
 * refreshSkeletonInstance takes the instance from the object's SkeletonComponent and turns
 * rendering off around the swap. The shared state is the two lists of mesh entries, rigid and
 * deformable: resetMaterials gives their entries bindings of the default materials, and
 * giveMaterial replaces those on request. Both file each new binding in the opaque or the
 * transparent group, which hang under m_material_binding, where textures for the whole component
 * are set.
 */
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"

#include <cmath>
#include <optional>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObject_onLayerChanged.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/SetMaterialByTypeMessage.h"
#include "engine/hydra/SetMaterialMessage.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponentSubSystem.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/MaterialMapRecord.h"
#include "engine/models/SkeletonMeshResource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/LoadOptions.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MaterialGroup.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/resources/VertexDescription.h"

KR_CLASS_IMPL(engine::hydra::SkeletonRenderComponent, engine::hydra::RenderComponent,
              "engine::hydra::SkeletonRenderComponent")
KR_CLASS_METADATA(engine::hydra::SkeletonRenderComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::SkeletonRenderComponent>(
                      true, &engine::hydra::SkeletonRenderComponent::registerMessageHandlers))

namespace engine::hydra {

namespace {

// Any blend mode other than None counts as transparent; giveMaterial picks a binding's group by
// this test.
bool isTransparent(const Material& material) {
    return material.properties.blend_mode != MaterialProperties::BlendMode_None;
}

std::uint8_t layerOf(const Material& material) {
    // Only the low eight bits of the render queue survive: 300 (0x12C) would become layer 44
    // (0x2C).
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(material.properties.render_queue) & 0xFFU);
}

// A texture of its own for one binding, as a group hands its members one.
std::shared_ptr<TextureResource> instanceOf(const std::shared_ptr<TextureResource>& texture) {
    if (!texture) {
        return nullptr;
    }
    std::shared_ptr<TextureResource> copy = texture->clone();
    // If the clone fails, the shared texture is used, so the mesh still has a texture but not a
    // matrix of its own.
    return copy ? copy : texture;
}

// The entry draws with the binding from now on.
void bind(SkeletonMeshEntry& entry, const std::shared_ptr<Material>& material,
          std::shared_ptr<MaterialBinding> binding) {
    // The queue entry holds raw pointers, and entry.binding is what keeps the binding alive for
    // it. After this move the parameter is empty, so the pointer below has to be read from
    // entry.binding.
    entry.binding = std::move(binding);
    if (entry.entry != nullptr) {
        entry.entry->binding = entry.binding.get();
        entry.entry->material = material.get();
        entry.entry->layer = layerOf(*material);
    }
}

// An entry without a queue entry yields null, which matches no real material, so such an entry is
// given a new binding.
const Material* materialOf(const SkeletonMeshEntry& entry) {
    return entry.entry != nullptr ? entry.entry->material : nullptr;
}

}  // namespace

void SkeletonRenderComponent::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(
        MessageHandlerEntry::make<SkeletonRenderComponent, &SkeletonRenderComponent::onLayerChanged>());
    out.push_back(
        MessageHandlerEntry::make<SkeletonRenderComponent, &SkeletonRenderComponent::onSetMaterial>());
    out.push_back(
        MessageHandlerEntry::make<SkeletonRenderComponent, &SkeletonRenderComponent::onSetMaterialByType>());
}

SkeletonRenderComponent::SkeletonRenderComponent()
    : m_material_binding(std::make_shared<MaterialGroup>()),
      m_opaque_bindings(std::make_shared<MaterialGroup>()),
      m_transparent_bindings(std::make_shared<MaterialGroup>()) {
    setHideable(false);
    // Nesting both groups under one lets a texture set on m_material_binding reach opaque and
    // transparent meshes alike.
    m_material_binding->addBinding(m_opaque_bindings);
    m_material_binding->addBinding(m_transparent_bindings);
}

SkeletonRenderComponent::~SkeletonRenderComponent() {
    m_vertex_description.reset();
    m_opaque_bindings.reset();
    m_transparent_bindings.reset();
    m_material_binding.reset();
    // The entries hold raw modelMesh pointers into the model, so they go before the instance that
    // keeps the skeleton resource alive.
    m_rigid_meshes.clear();
    m_deformable_meshes.clear();
    m_instance.reset();
}

// Callers test the result for null: the bounds then stay a default box, and the vertex layout
// falls back to the skeleton resource's default.
SkeletonRenderComponentSubSystem* SkeletonRenderComponent::getSkeletonSubSystem() const {
    return SkeletonRenderComponentSubSystem::fast_cast(getSubSystem());
}

void SkeletonRenderComponent::attached(const class_base* initialData) {
    RenderComponent::attached(initialData);
    refreshSkeletonInstance();
}

void SkeletonRenderComponent::getLocalBounds(BoundingBox& out) const {
    out = BoundingBox();
    if (SkeletonRenderComponentSubSystem* const subSystem = getSkeletonSubSystem()) {
        subSystem->localBounds(*this, out);
    }
    if (const std::optional<Vector3<float>>& scale = getOptionalScale()) {
        for (int i = 0; i < 3; ++i) {
            const float s = std::fabs((*scale)[i]);
            out.min[i] *= s;
            out.max[i] *= s;
        }
    }
}

void SkeletonRenderComponent::refreshSkeletonInstance() {
    const GameObject* const object = getGameObjectPointer();
    if (object == nullptr) {
        return;
    }
    const SkeletonComponent* const skeleton = object->getComponent<SkeletonComponent>();
    // With the same instance there is nothing to do, so repeated calls are harmless. Without a
    // skeleton component the current instance is kept.
    if (skeleton == nullptr || skeleton->getInstance() == m_instance) {
        return;
    }
    // Rendering stops while the old instance is still held, because existing mesh entries point
    // into that instance's model.
    setRenderable(false);
    m_instance = skeleton->getInstance();
    // A null instance, or a model with no meshes, leaves the component not renderable.
    if (m_instance && !m_instance->getResource()->getModel().meshes.empty()) {
        setRenderable(true);
    }
}

// This overload fills slot 0 only; another slot needs the overload that takes a loaded texture.
void SkeletonRenderComponent::setTexture(const URI& uri, const TextureOptions& options) {
    const std::unique_ptr<LoadOptions> loadOptions = Resources::createLoadOptions(options);
    setTexture(0, Resources::instance().get<TextureResource>(uri, loadOptions.get()));
}

void SkeletonRenderComponent::setTexture(int slot, const std::shared_ptr<TextureResource>& texture) {
    // Valid slots run from 0 to kTextureUnits - 1. Any other slot prints a warning and changes no
    // binding.
    if (slot < 0 || slot >= MaterialBinding::kTextureUnits) {
        dbg::print("SkeletonRenderComponent::setTexture - WARNING - there is no texture slot %d", slot);
        return;
    }
    m_material_binding->setTexture(slot, texture);
}

std::shared_ptr<TextureResource> SkeletonRenderComponent::getTexture(int slot) const {
    return m_material_binding->getTexture(slot);
}

std::shared_ptr<MaterialBinding> SkeletonRenderComponent::getMaterialBindingForMesh(
    const std::string& name) const {
    // Rigid meshes are searched before deformable ones and the first match wins, so a duplicated
    // name finds only one of them. The result can also be null for a mesh that was found but has
    // no binding yet.
    for (const std::vector<SkeletonMeshEntry>* list : {&m_rigid_meshes, &m_deformable_meshes}) {
        for (const SkeletonMeshEntry& entry : *list) {
            if (entry.modelMesh != nullptr && entry.modelMesh->mesh != nullptr &&
                GrannyModel::kitObjectName(*entry.modelMesh->mesh) == name) {
                return entry.binding;
            }
        }
    }
    return nullptr;
}

void SkeletonRenderComponent::setMaterial(const std::shared_ptr<Material>& material) {
    giveMaterial(material, Meshes::All);
}

void SkeletonRenderComponent::setOpaqueMaterial(const std::shared_ptr<Material>& material) {
    giveMaterial(material, Meshes::Opaque);
}

void SkeletonRenderComponent::setTransparentMaterial(const std::shared_ptr<Material>& material) {
    giveMaterial(material, Meshes::Transparent);
}

void SkeletonRenderComponent::giveMaterial(const std::shared_ptr<Material>& material, Meshes which) {
    // A null material changes nothing, so a by-type message may carry only one of its two
    // materials.
    if (!material) {
        return;
    }
    for (std::vector<SkeletonMeshEntry>* list : {&m_rigid_meshes, &m_deformable_meshes}) {
        for (SkeletonMeshEntry& entry : *list) {
            // Meshes are chosen by the model's opacity-map flag, not by the material they draw
            // with now. A mesh with an opacity map stays a target of setTransparentMaterial even
            // after setMaterial gave it an opaque material.
            const bool opacityMap = (entry.modelMesh->flags & GrannyModel::HasOpacityMap) != 0;
            if ((which == Meshes::Opaque && opacityMap) || (which == Meshes::Transparent && !opacityMap) ||
                materialOf(entry) == material.get()) {
                continue;
            }
            std::shared_ptr<MaterialBinding> binding = material->createBinding();
            // On failure the entry keeps its old binding and its place in the group.
            if (!binding) {
                continue;
            }
            // The copy keeps the old binding at hand for copying its textures and taking it out of
            // its group. The new binding's group follows the material's blend mode, so it can
            // differ from the one the mesh was in.
            const std::shared_ptr<MaterialBinding> old = entry.binding;
            (isTransparent(*material) ? m_transparent_bindings : m_opaque_bindings)->addBinding(binding);
            if (old) {
                old->cloneTexturesTo(*binding);
                const std::shared_ptr<Material>& oldMaterial = old->getMaterial();
                // A binding without a material doesn't tell which group it is in, so it is removed
                // from both. With an opaque old material only the second test holds, and only the
                // opaque group is touched.
                if (!oldMaterial || isTransparent(*oldMaterial)) {
                    m_transparent_bindings->removeBinding(old);
                }
                if (!oldMaterial || !isTransparent(*oldMaterial)) {
                    m_opaque_bindings->removeBinding(old);
                }
            }
            // This comes last because the move empties the local pointer, which addBinding and
            // cloneTexturesTo needed above.
            bind(entry, material, std::move(binding));
        }
    }
}

void SkeletonRenderComponent::resetMaterials() {
    // Both groups are emptied even when there are no meshes. The entries hold their bindings
    // themselves, so a binding that can stay is filed again below.
    m_opaque_bindings->clearBindings();
    m_transparent_bindings->clearBindings();
    if (m_rigid_meshes.empty() && m_deformable_meshes.empty()) {
        return;
    }
    Resources& resources = Resources::instance();
    std::shared_ptr<GrannyFileResource> file;
    if (m_instance) {
        file = m_instance->getResource()->getFileResource();
    }
    std::shared_ptr<TextureResource> white;
    // Marks the attempt, not its success: if the white texture can't be had, it isn't asked for
    // again in this walk. A default material that came back null is asked for again by the next
    // mesh of its kind.
    bool whiteFetched = false;
    // The three defaults, fetched when first needed in this walk.
    std::shared_ptr<Material> defaults[3];
    constexpr const char* kPaths[3] = {"material/default_opaque", "material/default_transparent",
                                       "material/default_transparent_splitalphachannel"};
    for (std::vector<SkeletonMeshEntry>* list : {&m_rigid_meshes, &m_deformable_meshes}) {
        for (SkeletonMeshEntry& entry : *list) {
            const std::uint32_t flags = entry.modelMesh->flags;
            // The result indexes both defaults and kPaths, so their order must match: 0 without an
            // opacity map, 1 with one, 2 when that map is also separate. A mesh with only the
            // separate flag still gets 0.
            const int kind = (flags & GrannyModel::HasOpacityMap) == 0        ? 0
                             : (flags & GrannyModel::SeparateOpacityMap) != 0 ? 2
                                                                              : 1;
            if (!defaults[kind]) {
                defaults[kind] = resources.get<Material>(URI("builtin", kPaths[kind]));
            }
            const std::shared_ptr<Material>& material = defaults[kind];
            // The group follows the mesh's kind here, while giveMaterial later looks for the old
            // binding by its material's blend mode. The two agree only if the default opaque
            // material has blend mode None and the other two don't.
            const std::shared_ptr<MaterialGroup>& group =
                kind == 0 ? m_opaque_bindings : m_transparent_bindings;
            if (!material) {
                continue;  // nothing to draw it with until the renderer serves the built-ins
            }
            // A mesh already drawing with its default keeps its binding, and with it the textures
            // set on it.
            if (entry.binding && materialOf(entry) == material.get()) {
                group->addBinding(entry.binding);
                continue;
            }
            std::shared_ptr<MaterialBinding> binding = material->createBinding();
            if (!binding) {
                continue;
            }
            // Textures of an earlier binding carry over to the new one; the model's material maps
            // are read only for a mesh that has had none.
            if (entry.binding) {
                entry.binding->cloneTexturesTo(*binding);
            } else {
                const MaterialMapRecord* const maps = entry.modelMesh->materialMap;
                for (int slot = 0; slot < MaterialBinding::kTextureUnits; ++slot) {
                    // Slot 0 takes the diffuse map and every other slot the opacity map. A slot
                    // without a map is left unset, while a map whose texture isn't found gets
                    // white, as does any map when there is no file.
                    const os::model::Material* const map =
                        maps == nullptr ? nullptr : (slot == 0 ? maps->diffuseMap : maps->opacityMap);
                    if (map == nullptr) {
                        continue;
                    }
                    std::shared_ptr<TextureResource> texture;
                    if (file) {
                        texture = file->findTexture({map, slot});
                    }
                    if (!texture) {
                        if (!whiteFetched) {
                            whiteFetched = true;
                            white = resources.get<TextureResource>(URI("builtin", "white"));
                        }
                        texture = white;
                    }
                    // Each binding holds an instance of its own: the texture-coordinate tracks move
                    // one mesh's texture matrix, never the shared resource's that every other mesh of
                    // every other skeleton (and all white surfaces) draws with.
                    binding->setTexture(slot, instanceOf(texture));
                }
                // A texture given to the whole component reaches meshes filed after it too.
                for (int slot = 0; slot < MaterialBinding::kTextureUnits; ++slot) {
                    // This runs after the material maps, so a texture given to the component
                    // replaces the mesh's own in that slot.
                    if (const std::shared_ptr<TextureResource> given = m_material_binding->getTexture(slot)) {
                        binding->setTexture(slot, instanceOf(given));
                    }
                }
            }
            // The binding is filed before bind, which moves it away.
            group->addBinding(binding);
            bind(entry, material, std::move(binding));
        }
    }
}

const VertexDescription& SkeletonRenderComponent::getVertexDescription() const {
    // The returned reference points at the component's own layout if it has one, and
    // setVertexDescription ends its life by replacing that object.
    if (m_vertex_description) {
        return *m_vertex_description;
    }
    if (const SkeletonRenderComponentSubSystem* const subSystem = getSkeletonSubSystem()) {
        return subSystem->getDefaultVertexDescription();
    }
    return SkeletonResource::defaultVertexDescription();
}

void SkeletonRenderComponent::setVertexDescription(const VertexDescription& layout) {
    // The comparison is with the layout in effect, so asking for the default one while it is in
    // use makes no copy and doesn't interrupt rendering.
    if (layout == getVertexDescription()) {
        return;
    }
    // Rendering is off while the layout changes and comes back only if there is an instance to
    // draw.
    setRenderable(false);
    m_vertex_description = std::make_unique<VertexDescription>(layout);
    setRenderable(m_instance != nullptr);
}

void SkeletonRenderComponent::onLayerChanged(GameObject_onLayerChanged& message) {
    for (std::vector<SkeletonMeshEntry>* list : {&m_rigid_meshes, &m_deformable_meshes}) {
        for (SkeletonMeshEntry& entry : *list) {
            // The layers are stored in each queue entry, so a change has to be written to every
            // one; a mesh without an entry is skipped.
            if (entry.entry != nullptr) {
                entry.entry->object_layers = message.getNewLayers();
            }
        }
    }
}

void SkeletonRenderComponent::onSetMaterial(SetMaterialMessage& message) {
    setMaterial(message.getMaterial());
}

void SkeletonRenderComponent::onSetMaterialByType(SetMaterialByTypeMessage& message) {
    // The two calls pick separate sets of meshes by the opacity-map flag, so neither undoes the
    // other.
    setOpaqueMaterial(message.getOpaqueMaterial());
    setTransparentMaterial(message.getTransparentMaterial());
}

}  // namespace engine::hydra
