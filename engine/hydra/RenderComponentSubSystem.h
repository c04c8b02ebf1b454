#pragma once
// The drawer of one or more render-component classes inside a world's RenderComponentSystem. The
// render system calls it in this order: becameRenderable when one of its components becomes visible
// and is filed, prepare once a frame (variable phase 245) to fill the world bounds of what it draws,
// render once per camera pass to append render-queue entries, and becameUnrenderable before a
// component is unfiled or destroyed. The render system owns its sub-systems.
//
// What the record gives a sub-system: the world matrix, the draw and captured colours, the world
// bounds to fill, the culled bits (a record whose kCulled bit is set is skipped), the cullable bit
// (cleared in becameRenderable for things without bounds) and the slot, an index the sub-system
// keeps for itself (-1 while it holds nothing).

#include <vector>

#include "engine/core/casting/ClassInfo.h"

namespace engine {
struct Matrix3;
}

namespace engine::renderer {
struct RenderPassState;
struct RenderQueueEntry;
}  // namespace engine::renderer

namespace engine::hydra {

class RenderComponent;
class RenderComponentSystem;
class RenderQueueEntryPool;
struct RenderComponentRecord;

class RenderComponentSubSystem : public class_base {
    KR_CLASS(RenderComponentSubSystem, class_base)

    RenderComponentSubSystem() = default;
    RenderComponentSubSystem(const RenderComponentSubSystem&) = delete;
    RenderComponentSubSystem& operator=(const RenderComponentSubSystem&) = delete;
    ~RenderComponentSubSystem() override = default;

    // Appends the component classes it draws.
    virtual void getHandledTypes(std::vector<const casting::class_info*>& out) = 0;
    virtual void becameRenderable(RenderComponent& component, RenderComponentRecord& record,
                                  RenderQueueEntryPool& pool) = 0;
    // Before the record leaves its tree.
    virtual void becameUnrenderable(RenderComponent& component, RenderComponentRecord& record,
                                    RenderQueueEntryPool& pool) = 0;
    // Before the dynamic tree is refitted.
    virtual void prepare(float dt, float alpha) = 0;
    // Appends the pass's entries. `billboard` turns viewplane-aligned billboards: its columns are
    // camera forward x camera up, camera up and -camera forward. The pass gives the view matrix, the
    // camera's position and up vector, and the depth function that entries are sorted by.
    virtual void render(std::vector<renderer::RenderQueueEntry*>& list, const renderer::RenderPassState& pass,
                        const Matrix3& billboard, float alpha) = 0;

    // Null until the sub-system is added to a render system.
    [[nodiscard]] RenderComponentSystem* getRenderSystem() const { return m_render_system; }

private:
    friend class RenderComponentSystem;
    RenderComponentSystem* m_render_system = nullptr;
};

}  // namespace engine::hydra
