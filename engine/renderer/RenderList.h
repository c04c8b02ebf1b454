#pragma once
// Sorts a pass's entries into layers and lets each material record its entries' draws. Layers draw
// lowest first; within a layer of 160 or above the entries are sorted back to front (ties by material
// address when the pass asks for it, else by order key), below 160 front to back with ties by
// material, or only grouped by material when the device setting
// "opengl.solids_renderable_without_sorting" is true. Layers of 240 and above draw without depth test.
// Consecutive entries of one material reach it in one call so that it can share its setup.

#include <vector>

namespace engine::renderer {

class RenderBatch;
struct RenderPassState;
struct RenderQueueEntry;

class RenderList {
public:
    RenderList();

    // Sorts `entries` in place and records them; with no entries nothing is recorded (no op 0).
    void submit(RenderBatch& batch, const RenderPassState& pass, std::vector<RenderQueueEntry*>& entries);

    [[nodiscard]] bool sortsSolids() const { return m_sort_solids; }

private:
    void submitLayer(RenderBatch& batch, const RenderPassState& pass, RenderQueueEntry** first,
                     RenderQueueEntry** last);

    bool m_sort_solids;
    std::vector<RenderQueueEntry*> m_run;
};

// Whether passes sort the entries of layers below 160 by depth: true unless the device setting
// "opengl.solids_renderable_without_sorting" is present and true.
[[nodiscard]] bool solidsSortedByDepth();

}  // namespace engine::renderer
