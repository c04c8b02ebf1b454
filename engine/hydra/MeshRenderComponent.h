#pragma once
// A render component that draws a mesh resource with a material binding. What the default render
// sub-system draws it with: the mesh, the binding and its material, and the mesh's object-space box
// (without the component's scale); while the component is renderable the sub-system lends it one
// render-queue entry, which follows the object's layer bits.
//
// The component becomes renderable with its first mesh and stops being renderable when its mesh is
// set to null. It starts with the built-in opaque material.

#include <memory>
#include <vector>

#include "engine/hydra/RenderComponent.h"
#include "engine/math/BoundingBox.h"

namespace engine {
class Material;
class MaterialBinding;
class MeshResource;
}  // namespace engine

namespace engine::renderer {
struct RenderQueueEntry;
}

namespace engine::hydra {

class GameObject_onLayerChanged;

class MeshRenderComponent : public RenderComponent {
    KR_CLASS(MeshRenderComponent, RenderComponent)

    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    MeshRenderComponent();
    // The mesh goes before the binding.
    ~MeshRenderComponent() override;

    // The mesh's box, each corner times the absolute scale when a scale is set.
    void getLocalBounds(BoundingBox& out) const override;

    // A new binding of the material (a NullMaterialBinding for null) unless the present binding is
    // of that material already; the textures of both units carry over.
    void setMaterial(const std::shared_ptr<Material>& material);
    [[nodiscard]] const std::shared_ptr<Material>& getMaterial() const;
    [[nodiscard]] const std::shared_ptr<MaterialBinding>& getMaterialBinding() const { return m_binding; }

    // Nothing when it is the present mesh; otherwise the bounds follow the mesh's (empty without)
    // and the component is renderable while it has a mesh.
    void setMesh(std::shared_ptr<MeshResource> mesh);
    [[nodiscard]] const std::shared_ptr<MeshResource>& getMesh() const { return m_mesh; }
    // The mesh's object-space box, without the component's scale.
    [[nodiscard]] const BoundingBox& getBounds() const { return m_bounds; }

    // The entry the drawing sub-system lends the component while it is renderable; null otherwise.
    [[nodiscard]] renderer::RenderQueueEntry* getRenderEntry() const { return m_render_entry; }
    void setRenderEntry(renderer::RenderQueueEntry* entry) { m_render_entry = entry; }

    void onLayerChanged(GameObject_onLayerChanged& message);

private:
    BoundingBox m_bounds;
    std::shared_ptr<MaterialBinding> m_binding;
    std::shared_ptr<MeshResource> m_mesh;
    renderer::RenderQueueEntry* m_render_entry = nullptr;
};

}  // namespace engine::hydra
