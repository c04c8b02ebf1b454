#pragma once
// The render component that draws the meshes of a skeleton's model, skinned by the skeleton's pose. It
// shares the SkeletonResourceInstance of the object's SkeletonComponent (refreshSkeletonInstance adopts
// it), keeps one mesh entry per mesh of the model while it is filed (rigid meshes, bound to one bone,
// and deformable ones apart, each in model order) and gives every mesh a material binding: by default
// the built-in opaque material for a mesh without an opacity map, the transparent one for a mesh whose
// opacity map is its diffuse map and the split-alpha one for a mesh with an opacity map of its own,
// each bound with the textures the model file's maps name (the white texture where the file finds
// none). The bindings are members of two groups, opaque and transparent, themselves members of one
// group of all: a texture set on a group reaches every member. The skeleton render sub-system fills
// and empties the mesh entries, samples the pose and draws.
//
// Not hideable: hiding it leaves it filed, and the sub-system skips it. At most one per game object.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/hydra/RenderComponent.h"
#include "engine/hydra/skeleton/SkeletonMeshEntry.h"
#include "engine/resources/TextureOptions.h"

namespace engine {
class Material;
class MaterialBinding;
class MaterialGroup;
class TextureResource;
class URI;
class VertexDescription;
}  // namespace engine

namespace engine::hydra {

class GameObject_onLayerChanged;
class SetMaterialByTypeMessage;
class SetMaterialMessage;
class SkeletonRenderComponentSubSystem;
class SkeletonResourceInstance;
struct MessageHandlerEntry;

class SkeletonRenderComponent : public RenderComponent {
    KR_CLASS(SkeletonRenderComponent, RenderComponent)

    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    SkeletonRenderComponent();
    ~SkeletonRenderComponent() override;

    // The base's attach, then refreshSkeletonInstance.
    void attached(const class_base* initialData) override;
    // The model-space box of the current pose at the skeleton's clock, each corner times the absolute
    // scale when a scale is set; empty without a skeleton.
    void getLocalBounds(BoundingBox& out) const override;

    // Adopts the instance of the object's skeleton component, when there is one and it is not the one
    // held already; renderable while the instance's model has meshes.
    void refreshSkeletonInstance();

    // Loads the texture with the options as its one load option and puts it into slot 0 of every
    // binding.
    void setTexture(const URI& uri, const TextureOptions& options = {});
    void setTexture(const std::shared_ptr<TextureResource>& texture) { setTexture(0, texture); }
    void setTexture(int slot, const std::shared_ptr<TextureResource>& texture);
    // The texture the group of all holds in the slot.
    [[nodiscard]] std::shared_ptr<TextureResource> getTexture(int slot = 0) const;
    // The binding of the first mesh of that name, rigid meshes first; empty when none has it.
    [[nodiscard]] std::shared_ptr<MaterialBinding> getMaterialBindingForMesh(const std::string& name) const;

    // Gives every mesh whose material is another a new binding of the material, carrying its textures
    // over; nothing for an empty material.
    void setMaterial(const std::shared_ptr<Material>& material);
    // The same for the meshes without an opacity map, or with one.
    void setOpaqueMaterial(const std::shared_ptr<Material>& material);
    void setTransparentMaterial(const std::shared_ptr<Material>& material);
    // Empties both groups and gives every mesh its default material again (its textures carried over
    // from a binding it had).
    void resetMaterials();

    [[nodiscard]] const std::shared_ptr<MaterialGroup>& getMaterialBinding() const {
        return m_material_binding;
    }
    [[nodiscard]] const std::shared_ptr<MaterialGroup>& getOpaqueBindings() const {
        return m_opaque_bindings;
    }
    [[nodiscard]] const std::shared_ptr<MaterialGroup>& getTransparentBindings() const {
        return m_transparent_bindings;
    }

    // The component's own layout, else the sub-system's default one.
    [[nodiscard]] const VertexDescription& getVertexDescription() const;
    // A layout other than the one in use re-files the component with meshes in that layout.
    void setVertexDescription(const VertexDescription& layout);

    [[nodiscard]] const std::shared_ptr<SkeletonResourceInstance>& getInstance() const { return m_instance; }
    [[nodiscard]] const std::vector<SkeletonMeshEntry>& getRigidMeshes() const { return m_rigid_meshes; }
    [[nodiscard]] const std::vector<SkeletonMeshEntry>& getDeformableMeshes() const {
        return m_deformable_meshes;
    }
    // The sub-system that draws it; null without a render system.
    [[nodiscard]] SkeletonRenderComponentSubSystem* getSkeletonSubSystem() const;

    // Message handlers; each lets the dispatch go on.
    void onLayerChanged(GameObject_onLayerChanged& message);
    void onSetMaterial(SetMaterialMessage& message);
    void onSetMaterialByType(SetMaterialByTypeMessage& message);

private:
    friend class SkeletonRenderComponentSubSystem;

    enum class Meshes { All, Opaque, Transparent };
    void giveMaterial(const std::shared_ptr<Material>& material, Meshes which);

    std::shared_ptr<SkeletonResourceInstance> m_instance;
    std::vector<SkeletonMeshEntry> m_rigid_meshes;
    std::vector<SkeletonMeshEntry> m_deformable_meshes;
    std::shared_ptr<MaterialGroup> m_material_binding;
    std::shared_ptr<MaterialGroup> m_opaque_bindings;
    std::shared_ptr<MaterialGroup> m_transparent_bindings;
    std::unique_ptr<VertexDescription> m_vertex_description;
};

}  // namespace engine::hydra
