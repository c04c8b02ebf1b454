#pragma once
// The renderer interface the engine draws through, and the factory that makes the renderer.
// Back ends register a factory under a priority; createRenderer uses the highest.

#include <functional>
#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/Renderable.h"

namespace engine::renderer {

class Renderer {
public:
    virtual ~Renderer() = default;

    [[nodiscard]] virtual std::string name() const = 0;
    virtual void setClearColor(const Color<float>& color) = 0;
    [[nodiscard]] virtual std::unique_ptr<RenderBatch> createRenderBatch() = 0;
    virtual void execute(RenderBatch& batch) = 0;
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
