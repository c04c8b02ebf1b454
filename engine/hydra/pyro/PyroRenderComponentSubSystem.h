#pragma once
// Draws a world's particle components. Each camera pass hands every unculled emitter the camera's
// basis and the component's colour, orders them (by "reference_frame", important ones above all
// others, then nearer first), has the library's renderer write all of them into one vertex buffer,
// and appends one render-queue entry per batch: its material by the batch's blend mode, a binding
// with the batch's texture, the object's layer bits for the cameras to filter by.

#include <memory>
#include <vector>

#include "engine/hydra/RenderComponentSubSystem.h"
#include "engine/pyro/PyroDrawItem.h"

namespace engine {
class Material;
class MaterialBinding;
}  // namespace engine

namespace engine::pyro {
class PyroLibraryResource;
class PyroRenderer;
}  // namespace engine::pyro

namespace engine::hydra::pyro {

class PyroComponentSystem;

class PyroRenderComponentSubSystem : public RenderComponentSubSystem {
    KR_CLASS(PyroRenderComponentSubSystem, RenderComponentSubSystem)

    // Loads the alpha and additive materials with their premultiplied and bright copies, and makes
    // the library's renderer.
    explicit PyroRenderComponentSubSystem(PyroComponentSystem* owner);
    ~PyroRenderComponentSubSystem() override;

    // PyroEmitterRenderComponent.
    void getHandledTypes(std::vector<const casting::class_info*>& out) override;
    void becameRenderable(RenderComponent& component, RenderComponentRecord& record,
                          RenderQueueEntryPool& pool) override;
    void becameUnrenderable(RenderComponent& component, RenderComponentRecord& record,
                            RenderQueueEntryPool& pool) override;
    // The world bounds: the component's local bounds through the record's world matrix.
    void prepare(float dt, float alpha) override;
    void render(std::vector<renderer::RenderQueueEntry*>& list, const renderer::RenderPassState& pass,
                const Matrix3& billboard, float alpha) override;

    [[nodiscard]] const std::vector<RenderComponentRecord*>& getRecords() const { return m_records; }
    [[nodiscard]] const std::shared_ptr<engine::pyro::PyroRenderer>& getRenderer() const {
        return m_renderer;
    }
    // Blend codes of the batches: 4 bright additive, 3 additive, 2 premultiplied, else alpha.
    [[nodiscard]] Material* materialFor(int blend) const;

private:
    PyroComponentSystem* m_owner;
    RenderQueueEntryPool* m_entry_pool = nullptr;
    std::shared_ptr<Material> m_alpha;
    std::shared_ptr<Material> m_premultiplied;
    std::shared_ptr<Material> m_additive;
    std::shared_ptr<Material> m_bright_additive;
    std::shared_ptr<engine::pyro::PyroLibraryResource> m_library;
    std::shared_ptr<engine::pyro::PyroRenderer> m_renderer;
    std::vector<engine::pyro::PyroDrawItem> m_items;
    std::vector<RenderComponentRecord*> m_records;
    std::vector<renderer::RenderQueueEntry*> m_entries;
    std::vector<std::shared_ptr<MaterialBinding>> m_bindings;
};

}  // namespace engine::hydra::pyro
