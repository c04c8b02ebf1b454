#pragma once
// A render component that draws a mesh resource with a material binding of two texture units (0 the
// diffuse texture, 1 the opacity texture). What the default render sub-system draws it with: the
// mesh, the binding and its material, and the mesh's object-space box (without the component's
// scale); while the component is renderable the sub-system lends it one render-queue entry, which
// follows the object's layer bits.
//
// The component becomes renderable with its first mesh and stops being renderable when its mesh is
// set to null. It starts with the built-in opaque material. Resources named by URI come from the
// resource manager; one that does not load is null (no mesh, a NullMaterialBinding, an empty unit).

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/hydra/RenderComponent.h"
#include "engine/math/BoundingBox.h"
#include "engine/resources/TextureOptions.h"

namespace engine {
class Material;
class MaterialBinding;
class MeshResource;
class TextureResource;
class URI;
}  // namespace engine

namespace engine::renderer {
struct RenderQueueEntry;
}

namespace engine::hydra {

class GameObject_onLayerChanged;
class SetMaterialByTypeMessage;
class SetMaterialMessage;

class MeshRenderComponent : public RenderComponent {
    KR_CLASS(MeshRenderComponent, RenderComponent)

    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    MeshRenderComponent();
    // The mesh goes before the binding.
    ~MeshRenderComponent() override;

    // The mesh's box, each corner times the absolute scale when a scale is set.
    void getLocalBounds(BoundingBox& out) const override;
    // The render component's properties, then "Mesh", "Diffuse Texture" and "Opacity Texture"
    // (read-only resources) in the same category.
    void gatherProperties(GameObject_GatherPropertiesMessage& message) override;
    // After a unit's texture changed to another; nothing for a mesh.
    virtual void textureChanged(int unit, const std::shared_ptr<TextureResource>& texture,
                                const std::shared_ptr<TextureResource>& previous);

    // A new binding of the material (a NullMaterialBinding for null) unless the present binding is
    // of that material already; the textures of both units carry over.
    void setMaterial(const std::shared_ptr<Material>& material);
    void setMaterial(const URI& uri);
    void setMaterial(std::nullptr_t) { setMaterial(std::shared_ptr<Material>()); }
    [[nodiscard]] const std::shared_ptr<Material>& getMaterial() const;
    [[nodiscard]] const std::shared_ptr<MaterialBinding>& getMaterialBinding() const { return m_binding; }

    // Nothing when it is the present mesh; otherwise the bounds follow the mesh's (empty without)
    // and the component is renderable while it has a mesh.
    void setMesh(std::shared_ptr<MeshResource> mesh);
    void setMesh(const URI& uri);
    void setMesh(std::nullptr_t) { setMesh(std::shared_ptr<MeshResource>()); }
    [[nodiscard]] const std::shared_ptr<MeshResource>& getMesh() const { return m_mesh; }
    // The bounds follow the present mesh's again, for a mesh whose contents changed.
    void refreshBounds();
    // The mesh's object-space box, without the component's scale.
    [[nodiscard]] const BoundingBox& getBounds() const { return m_bounds; }

    // Puts the texture on the unit (0 or 1; other units are refused) and, when it differs from the
    // unit's texture before, calls textureChanged.
    void setTexture(int unit, const std::shared_ptr<TextureResource>& texture);
    void setTexture(const std::shared_ptr<TextureResource>& texture) { setTexture(0, texture); }
    void setTexture(std::nullptr_t) { setTexture(0, std::shared_ptr<TextureResource>()); }
    // Loads the texture with the options as its one load option, then puts it on unit 0.
    void setTexture(const URI& uri, const TextureOptions& options = {});
    // Null for an empty unit or one there is not.
    [[nodiscard]] std::shared_ptr<TextureResource> getTexture(int unit = 0) const;

    // The entry the drawing sub-system lends the component while it is renderable; null otherwise.
    [[nodiscard]] renderer::RenderQueueEntry* getRenderEntry() const { return m_render_entry; }
    void setRenderEntry(renderer::RenderQueueEntry* entry) { m_render_entry = entry; }

    void onLayerChanged(GameObject_onLayerChanged& message);
    void onSetMaterial(SetMaterialMessage& message);
    // An opaque material (blend mode 0) takes the message's opaque material, any other its
    // transparent one; a component without a material ignores it.
    void onSetMaterialByType(SetMaterialByTypeMessage& message);

private:
    BoundingBox m_bounds;
    std::shared_ptr<MaterialBinding> m_binding;
    std::shared_ptr<MeshResource> m_mesh;
    renderer::RenderQueueEntry* m_render_entry = nullptr;
};

}  // namespace engine::hydra
