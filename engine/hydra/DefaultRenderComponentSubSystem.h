#pragma once
// The render sub-system of the mesh, sprite and skyplane render components. It keeps the records it
// draws in one unordered list (removal swaps the last one in), each with its kind: meshes and sprites
// are drawn with their record's world matrix (turned to face the camera when their billboard mode
// says so) and sorted by the depth of their bounds' centre; sky planes are drawn over the whole
// view, behind everything, with the built-in sky plane material and mesh, never culled. Every component holds
// one entry of the render system's pool from becameRenderable to becameUnrenderable, reused every pass, so
// drawing allocates nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/hydra/RenderComponentSubSystem.h"

namespace engine {
class Material;
class MeshResource;
}  // namespace engine

namespace engine::hydra {

class DefaultRenderComponentSubSystem : public RenderComponentSubSystem {
    KR_CLASS(DefaultRenderComponentSubSystem, RenderComponentSubSystem)

    enum Kind : std::int32_t { MeshKind = 0, SkyplaneKind = 1 };
    struct Drawn {
        RenderComponentRecord* record;
        Kind kind;
    };
    // Entries whose colour's alpha lies below this are not drawn.
    static constexpr float kMinimumAlpha = 0.003921569F;

    DefaultRenderComponentSubSystem();
    ~DefaultRenderComponentSubSystem() override;

    // MeshRenderComponent, SpriteRenderComponent, SkyplaneRenderComponent.
    void getHandledTypes(std::vector<const casting::class_info*>& out) override;
    void becameRenderable(RenderComponent& component, RenderComponentRecord& record,
                          RenderQueueEntryPool& pool) override;
    void becameUnrenderable(RenderComponent& component, RenderComponentRecord& record,
                            RenderQueueEntryPool& pool) override;
    // The world bounds of every mesh record: the mesh's box through the record's world matrix.
    void prepare(float dt, float alpha) override;
    void render(std::vector<renderer::RenderQueueEntry*>& list, const renderer::RenderPassState& pass,
                const Matrix3& billboard, float alpha) override;

    [[nodiscard]] const std::vector<Drawn>& getDrawn() const { return m_drawn; }
    // Loaded with the first sky plane.
    [[nodiscard]] const std::shared_ptr<Material>& getSkyplaneMaterial() const { return m_skyplane_material; }
    [[nodiscard]] const std::shared_ptr<MeshResource>& getSkyplaneMesh() const { return m_skyplane_mesh; }

private:
    std::vector<Drawn> m_drawn;
    std::shared_ptr<Material> m_skyplane_material;
    std::shared_ptr<MeshResource> m_skyplane_mesh;
    bool m_skyplane_loaded = false;
};

}  // namespace engine::hydra
