#pragma once
// Records a camera's pass into the frame's batch: the framebuffer (the camera's render target when it
// has one), viewport, scissor and clear commands, then the drawn actors of its scene as queue entries
// that the render list sorts into layers and hands to their materials (op 0, the pass's transform
// block, comes first when anything is drawn).
//
// The walk: a destroyed or hidden_recursive actor is skipped with its subtree, and so is one that is
// drawn only as a camera's scene when it is not this camera's scene, and a hidden actor without owned
// actors; a hidden actor adds no entry of its own but its children are walked with its matrix and
// colour. Colours multiply down the tree (clamped to 0..1 per channel) unless an actor forces its own.
// The scene is drawn with the camera's view alone, every other actor with its owner's matrix times
// its local transform; a sprite's mesh is scaled by (size.x, size.y, 1) after its children took the
// matrix. An entry is drawn when it has a material and a mesh, its actor is not hidden and its alpha
// is above 0.
//
// A camera whose render target cannot bind a framebuffer records nothing.
// A camera's render-list filter sees the queued entries with the camera's view volume and may drop
// them (the rest keep their order), then sees the entries the render list is about to sort.
//
// Entries come from a list filled at construction and then from a pool that only grows, so a warm
// engine allocates nothing per pass.

#include <cstdint>
#include <vector>

#include <boost/pool/object_pool.hpp>

#include "engine/math/Color.h"
#include "engine/math/Matrix4.h"
#include "engine/renderer/RenderList.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"

namespace engine {
class ActorBase;
class Camera;
}  // namespace engine

namespace engine::renderer {

class RenderBatch;

class ActorRenderBatchGenerator {
public:
    ActorRenderBatchGenerator();
    ActorRenderBatchGenerator(const ActorRenderBatchGenerator&) = delete;
    ActorRenderBatchGenerator& operator=(const ActorRenderBatchGenerator&) = delete;
    ~ActorRenderBatchGenerator();

    void generate(RenderBatch& batch, Camera& camera);

    // A reset entry, valid until the end of the pass.
    [[nodiscard]] RenderQueueEntry* acquireEntry();

    // The entries the last pass submitted, in the order the render list left them.
    [[nodiscard]] const std::vector<RenderQueueEntry*>& entries() const { return m_submission; }
    // Every entry made so far, the preallocated ones included.
    [[nodiscard]] std::size_t entryCapacity() const { return m_preallocated.size(); }

private:
    void collect(const ActorBase* actor, const Matrix4& parentMatrix, const Color<float>& parentColor,
                 const ActorBase* scene, bool orthographic);

    bool m_sort_solids;
    RenderPassState m_pass;
    std::vector<RenderQueueEntry*> m_queued;
    std::vector<RenderQueueEntry*> m_submission;
    std::vector<RenderQueueEntry*> m_preallocated;
    std::vector<RenderQueueEntry*> m_recycled;
    RenderList m_render_list;
    std::uint32_t m_next_preallocated = 0;
    boost::object_pool<RenderQueueEntry> m_pool;
    bool m_warned_render_target = false;
};

}  // namespace engine::renderer
