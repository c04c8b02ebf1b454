#pragma once
// One frame's render commands, recorded by the engine's render pass and run by the renderer.
//
// A batch is a list of passes, each a camera's view into the screen or a render target, and a list
// of draws, each of which belongs to the pass that was current when it was added. The buffers keep
// their capacity across reset, so a frame of the same size records without allocating.

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Vector2.h"

namespace engine {
class class_base;
class MaterialBinding;
class MeshResource;
class RenderTarget;
}  // namespace engine

namespace engine::renderer {

class RenderBatch {
public:
    struct Pass {
        std::shared_ptr<RenderTarget> target;  // null: the screen
        Vector2<float> viewport_offset;
        Vector2<float> viewport_size;
        Vector2<float> screen_size;
        bool clear_color_on = false;
        bool clear_depth_on = false;
        bool clear_stencil_on = false;
        Color<float> clear_color;
        Matrix4 projection;
        Matrix4 view;
        const class_base* source = nullptr;  // what recorded the pass (a camera)
    };

    struct Draw {
        std::shared_ptr<MeshResource> mesh;
        std::shared_ptr<MaterialBinding> binding;
        Matrix4 model;  // from the mesh's space into the pass's scene
        Color<float> color;
        const class_base* source = nullptr;  // what drew (an actor); compared only
        std::size_t pass = 0;
    };

    RenderBatch();
    RenderBatch(const RenderBatch&) = delete;
    RenderBatch& operator=(const RenderBatch&) = delete;
    virtual ~RenderBatch();

    // Empties the batch for the next frame.
    virtual void reset();

    void beginPass(const Pass& pass);
    // Belongs to the last pass begun; a draw before any pass is dropped.
    void addDraw(const Draw& draw);

    [[nodiscard]] const std::vector<Pass>& passes() const { return m_passes; }
    [[nodiscard]] const std::vector<Draw>& draws() const { return m_draws; }
    [[nodiscard]] bool empty() const { return m_draws.empty(); }

    // When set, the renderer clears the screen with its clear colour if the batch recorded no drawing.
    void setClearWhenEmpty(bool clear) { m_clear_when_empty = clear; }
    [[nodiscard]] bool clearWhenEmpty() const { return m_clear_when_empty; }
    [[nodiscard]] unsigned resetCount() const { return m_reset_count; }

private:
    std::vector<Pass> m_passes;
    std::vector<Draw> m_draws;
    bool m_clear_when_empty = false;
    unsigned m_reset_count = 0;
};

}  // namespace engine::renderer
