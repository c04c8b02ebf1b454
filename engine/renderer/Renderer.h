#pragma once
// The renderer interface the engine draws through, and the factory that makes the renderer.
// Back ends register a factory under a priority; createRenderer uses the highest.

#include <functional>
#include <memory>
#include <string>

#include "engine/Color.h"
#include "engine/casting/ClassInfo.h"

namespace engine {
class Engine;
class RenderTarget;
}  // namespace engine

namespace engine::renderer {

// One frame's buffer of render commands.
class RenderBatch {
public:
    virtual ~RenderBatch() = default;

    // Empties the batch for the next frame.
    virtual void reset() { ++m_reset_count; }

    // When set, the renderer clears the screen with its clear colour if the batch recorded no drawing.
    void setClearWhenEmpty(bool clear) { m_clear_when_empty = clear; }
    [[nodiscard]] bool clearWhenEmpty() const { return m_clear_when_empty; }
    [[nodiscard]] unsigned resetCount() const { return m_reset_count; }

private:
    bool m_clear_when_empty = false;
    unsigned m_reset_count = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    [[nodiscard]] virtual std::string name() const = 0;
    virtual void setClearColor(const Color<float>& color) = 0;
    [[nodiscard]] virtual std::unique_ptr<RenderBatch> createRenderBatch() = 0;
    virtual void execute(RenderBatch& batch) = 0;
};

// Something drawn each frame: cameras hand these to the engine.
class Renderable : public class_base {
    KR_CLASS(Renderable, class_base)

    Renderable() = default;
    ~Renderable() override;

    [[nodiscard]] virtual bool clearsScreen() const { return m_clears_whole_screen; }
    virtual void render(Engine& engine, RenderBatch& batch) = 0;

    std::shared_ptr<RenderTarget> m_render_target;  // null: the screen
    int m_priority = 0;
    void* m_owner = nullptr;
    bool m_clears_whole_screen = false;
};

using RendererFactory = std::function<std::unique_ptr<Renderer>()>;

// Registers a back end. The factory of the highest priority wins; the recording renderer registers
// itself at the lowest priority so that an engine always gets a renderer.
void registerRendererFactory(int priority, RendererFactory factory);

// Replaces every registered factory while it lives (tests).
class ScopedRendererFactory {
public:
    explicit ScopedRendererFactory(RendererFactory factory);
    ScopedRendererFactory(const ScopedRendererFactory&) = delete;
    ScopedRendererFactory& operator=(const ScopedRendererFactory&) = delete;
    ~ScopedRendererFactory();

private:
    RendererFactory m_previous;
};

// A new renderer from the best registered back end, owned by the caller.
[[nodiscard]] std::unique_ptr<Renderer> createRenderer();

}  // namespace engine::renderer
