#pragma once
// The render sub-system that draws a world's Box2D world over its scene, for debugging: it handles no
// component class and only draws, while the physics system's render_world_debug is on. The first
// enabling makes the debug renderer (16 segments a circle) and two render-queue entries: the lines
// with a copy of "material/default_lines_smooth", the fills with a copy of
// "material/default_transparent", both without depth test in render queue 240, each bound with the
// built-in "white" texture. Every pass then redraws the physics world into the renderer's meshes and
// appends the line entry and then the fill entry, in world coordinates (the view matrix is their
// model-view matrix). Ray casts that the physics system recorded are drawn with the lines: from the
// start to the hit point in yellow, or to the end in grey when they hit nothing.

#include <memory>
#include <vector>

#include "engine/core/Watched.h"
#include "engine/hydra/RenderComponentSubSystem.h"
#include "engine/hydra/box2d/Box2DDebugRenderer.h"
#include "engine/renderer/RenderQueueEntry.h"

namespace engine {
class Material;
class MaterialBinding;
}  // namespace engine

namespace engine::hydra {

class Box2DComponentSystem;

class Box2DRenderComponentSubSystem : public RenderComponentSubSystem {
    KR_CLASS(Box2DRenderComponentSubSystem, RenderComponentSubSystem)

    static constexpr std::int32_t kCircleSegments = 16;
    // The overlay layer, drawn after the scene.
    static constexpr std::uint32_t kRenderQueue = 240;

    explicit Box2DRenderComponentSubSystem(Box2DComponentSystem& system);
    ~Box2DRenderComponentSubSystem() override;

    // None.
    void getHandledTypes(std::vector<const casting::class_info*>& out) override;
    void becameRenderable(RenderComponent& component, RenderComponentRecord& record,
                          RenderQueueEntryPool& pool) override;
    void becameUnrenderable(RenderComponent& component, RenderComponentRecord& record,
                            RenderQueueEntryPool& pool) override;
    void prepare(float dt, float alpha) override;
    // While enabled: the physics world drawn, then the line and the fill entry appended (an entry
    // whose material could not be loaded is left out).
    void render(std::vector<renderer::RenderQueueEntry*>& list, const renderer::RenderPassState& pass,
                const Matrix3& billboard, float alpha) override;

    // The first enabling makes the renderer and the entries; later ones reuse them.
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }

    // Null once the physics system's life has ended.
    [[nodiscard]] Box2DComponentSystem* getPhysicsSystem() const { return m_system.get(); }
    // Null until the first enabling.
    [[nodiscard]] Box2DDebugRenderer* getRenderer() const { return m_renderer.get(); }
    [[nodiscard]] const renderer::RenderQueueEntry& getLineEntry() const { return m_line_entry; }
    [[nodiscard]] const renderer::RenderQueueEntry& getTriangleEntry() const { return m_triangle_entry; }

private:
    struct Drawn {
        std::shared_ptr<Material> material;
        std::shared_ptr<MaterialBinding> binding;
    };
    // A copy of the built-in material at `path` without depth test in render queue 240, and its
    // binding with the white texture; empty when the material does not load.
    [[nodiscard]] static Drawn debugMaterial(const char* path);
    static void setUp(renderer::RenderQueueEntry& entry, const Drawn& drawn, MeshResource* mesh);

    Watched<Box2DComponentSystem> m_system;
    std::unique_ptr<Box2DDebugRenderer> m_renderer;
    Drawn m_lines;
    Drawn m_triangles;
    renderer::RenderQueueEntry m_line_entry;
    renderer::RenderQueueEntry m_triangle_entry;
    std::vector<Box2DDebugRenderer::Segment> m_rays;
    bool m_enabled = false;
};

}  // namespace engine::hydra
