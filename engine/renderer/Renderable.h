#pragma once
// Something drawn each frame: cameras hand these to the engine, which sorts them (render targets
// first, then higher priority first) and lets each record its commands into the frame's batch.
// Scripts may hold one (a camera's strategy) while its owner deletes it, so its life is tracked.

#include <memory>

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"

namespace engine {
class Engine;
class RenderTarget;
}  // namespace engine

namespace engine::renderer {

class RenderBatch;

class Renderable : public class_base, public LifeTracked {
    KR_CLASS(Renderable, class_base)

    Renderable() = default;
    ~Renderable() override;

    // Whether drawing this renderable covers the whole screen, so that screen renderables before it
    // need not be drawn.
    [[nodiscard]] virtual bool clearsScreen() const { return m_clears_whole_screen; }
    // Records this renderable's commands.
    virtual void render(Engine& engine, RenderBatch& batch) = 0;

    std::shared_ptr<RenderTarget> m_render_target;  // null: the screen
    int m_priority = 0;
    void* m_owner = nullptr;
    bool m_clears_whole_screen = false;
};

}  // namespace engine::renderer
