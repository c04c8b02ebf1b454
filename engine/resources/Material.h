#pragma once
// A material resource. Each actor that draws with it holds a binding of its own, made by the
// material's binding factory whenever the actor's material changes.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/resources/Resource.h"

namespace engine {

namespace renderer {
class RenderBatch;
struct RenderPassState;
struct RenderQueueEntry;
}  // namespace renderer

class MaterialBinding;

class Material : public Resource {
    KR_CLASS(Material, Resource)

    Material() = default;
    Material(ResourceLoader* loader, URI uri) : Resource(loader, std::move(uri)) {}
    ~Material() override;

    // A new binding of this material. Material kinds return bindings of their own kind.
    [[nodiscard]] virtual std::shared_ptr<MaterialBinding> createMaterialBinding();

    // The layer its draws sort into (the low byte counts), drawn lowest first: 160 and above back to
    // front, 240 and above without depth test. Transparent (200) unless the kind says otherwise.
    [[nodiscard]] virtual std::uint32_t getRenderQueue() const { return kTransparentQueue; }
    // Records the draws of consecutive entries of this material, sorted as the pass's sort mode says.
    // The plain material draws nothing.
    virtual void render(renderer::RenderBatch& batch, const renderer::RenderPassState& pass,
                        const std::vector<renderer::RenderQueueEntry*>& entries);

    static constexpr std::uint32_t kTransparentQueue = 200;
};

}  // namespace engine
