#pragma once
// The renderer interface the engine draws through, and the factory that picks the back end from the
// device's OpenGL version ("opengl.version.major"): above 1 the shader renderer, otherwise (absent, 0
// or 1) the fixed-function renderer. Back ends register themselves by kind; construction needs the
// OpenGL context to be current, on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/casting/ClassInfo.h"
#include "engine/math/Color.h"

namespace engine::renderer {

class RenderBatch;

class Renderer : public class_base {
    KR_CLASS(Renderer, class_base)

    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer() override;

    [[nodiscard]] virtual std::string getName() const = 0;
    virtual void setClearColor(const Color<float>& color) = 0;
    // A new batch, owned by the caller.
    [[nodiscard]] virtual std::unique_ptr<RenderBatch> createRenderBatch() = 0;
    // Executes every command of the batch in order.
    virtual void execute(RenderBatch& batch) = 0;
};

enum class RendererKind { FixedFunction, Shader };

// The kind createRenderer builds for an OpenGL major version (none when the device did not say).
[[nodiscard]] constexpr RendererKind rendererKindFor(std::optional<int> majorVersion) {
    return majorVersion.has_value() && *majorVersion > 1 ? RendererKind::Shader : RendererKind::FixedFunction;
}
[[nodiscard]] const char* rendererKindName(RendererKind kind);

using RendererFactory = std::function<std::unique_ptr<Renderer>()>;

// Installs the factory of a kind, replacing the one before, which it returns.
RendererFactory registerRenderer(RendererKind kind, RendererFactory factory);

// Replaces a kind's factory, or every factory, while it lives (tests).
class ScopedRendererFactory {
public:
    // Every kind.
    explicit ScopedRendererFactory(RendererFactory factory);
    ScopedRendererFactory(RendererKind kind, RendererFactory factory);
    ScopedRendererFactory(const ScopedRendererFactory&) = delete;
    ScopedRendererFactory& operator=(const ScopedRendererFactory&) = delete;
    ~ScopedRendererFactory();

private:
    std::optional<RendererKind> m_kind;
    RendererFactory m_previous;
};

// A new renderer of the kind the device's OpenGL version asks for, owned by the caller; null, with a
// diagnostic, when no back end of that kind is built in.
[[nodiscard]] std::unique_ptr<Renderer> createRenderer();

}  // namespace engine::renderer
