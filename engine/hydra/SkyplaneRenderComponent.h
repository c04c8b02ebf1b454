#pragma once
// A render component that draws a textured plane in view space, behind everything: the default
// render sub-system draws it with the built-in sky plane mesh and material, never culled. It is
// renderable while it has a texture; while it is, the sub-system lends it one render-queue entry.

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/hydra/RenderComponent.h"
#include "engine/resources/TextureOptions.h"

namespace engine {
class MaterialBinding;
class TextureResource;
class URI;
}  // namespace engine

namespace engine::renderer {
struct RenderQueueEntry;
}

namespace engine::hydra {

class GameObject_onLayerChanged;

class SkyplaneRenderComponent : public RenderComponent {
    KR_CLASS(SkyplaneRenderComponent, RenderComponent)

    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    SkyplaneRenderComponent();
    ~SkyplaneRenderComponent() override;

    // An empty box: the sky plane has no place in the world.
    void getLocalBounds(BoundingBox& out) const override;

    // The first texture brings a binding of the built-in sky plane material; the texture goes on
    // unit 0 and the component is renderable while it has one.
    void setTexture(const std::shared_ptr<TextureResource>& texture);
    // Loads the texture with the options as its one load option; one that does not load leaves the
    // sky plane without a texture.
    void setTexture(const URI& uri, const TextureOptions& options = {});
    void setTexture(std::nullptr_t) { setTexture(std::shared_ptr<TextureResource>()); }
    // Null without a binding.
    [[nodiscard]] std::shared_ptr<TextureResource> getTexture() const;
    [[nodiscard]] const std::shared_ptr<MaterialBinding>& getMaterialBinding() const { return m_binding; }

    [[nodiscard]] renderer::RenderQueueEntry* getRenderEntry() const { return m_render_entry; }
    void setRenderEntry(renderer::RenderQueueEntry* entry) { m_render_entry = entry; }

    void onLayerChanged(GameObject_onLayerChanged& message);

private:
    std::shared_ptr<MaterialBinding> m_binding;
    renderer::RenderQueueEntry* m_render_entry = nullptr;
};

}  // namespace engine::hydra
