#pragma once
// The executor of the shared render commands (opcodes 0-25) for the programmable OpenGL pipeline.
//
// It keeps a cache of the GL state it has set and skips a call whose value is already in force:
// framebuffer binding (ops 1 and 2 share one entry), viewport, depth mask, depth function, the blend
// factor pair, line width, the nine capabilities and both buffer bindings. Clears, scissor, colour mask,
// draws, texture parameters and debug labels always reach GL. Each execution starts with a reset: the
// full one (capabilities forgotten too) when "platform.may_modify_opengl_state_outside_renderloop" is
// set, else the light one; neither forgets the viewport, depth, blend or line-width entries, which stay
// valid for the renderer's life once set. Opcodes from 26 up go to the extended-command handler a
// subclass installs.
//
// Values outside the index tables (a capability above 8, a primitive above 6, an index size other than
// 1, 2 or 4, and so on) skip their command; so does a command too short for its opcode's record. A
// header whose size is below 4 or runs past the write offset ends the execution.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/renderer/GLFunctions.h"
#include "engine/renderer/RenderCommandIterator.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TransformBlock.h"
#include "engine/resources/RendererDebugLabelAPI.h"

namespace engine::renderer {

class OpenGLShaderRenderer : public Renderer {
    KR_CLASS(OpenGLShaderRenderer, Renderer)

    // Executes one command of opcode 26 or above. `position` starts at the next command; the handler
    // may move it past further commands it consumed, never beyond `end`.
    using ExtendedCommandHandler = void (*)(OpenGLShaderRenderer& renderer, const RenderCommand* command,
                                            RenderCommandIterator& position,
                                            const RenderCommandIterator& end);

    // Needs the OpenGL context current.
    OpenGLShaderRenderer();
    ~OpenGLShaderRenderer() override;

    [[nodiscard]] std::string getName() const override { return "OpenGLShaderRenderer"; }
    // Kept for subclasses; this renderer does not use it.
    void setClearColor(const Color<float>& color) override { m_clear_color = color; }
    [[nodiscard]] std::unique_ptr<RenderBatch> createRenderBatch() override;
    void execute(RenderBatch& batch) override;

    // Forgets the transform block, the buffer and framebuffer bindings and the capabilities.
    virtual void resetStateCache();
    // The same, except that the capabilities stay known.
    virtual void resetStateCacheLight();
    // Capabilities 4-8, which mean nothing here.
    virtual void setExtraCapability(std::uint32_t index, bool enable);
    // Called by op 18 after the array buffer is bound (or found bound); nothing here.
    virtual void applyVertexLayout(bool bufferChanged);

    // The last op 0 payload, transposed for GL unless op 6 said otherwise.
    [[nodiscard]] const TransformBlock& transformBlock() const { return m_transforms; }
    [[nodiscard]] const Color<float>& clearColor() const { return m_clear_color; }
    [[nodiscard]] std::uint32_t defaultFramebuffer() const { return m_default_framebuffer; }
    [[nodiscard]] bool transposesMatrices() const { return m_transpose_matrices; }
    [[nodiscard]] const float* identityMatrix() const { return m_identity; }

protected:
    template <class T>
    struct Cached {
        bool valid = false;
        T value{};
    };

    void setExtendedCommandHandler(ExtendedCommandHandler handler) { m_extended_handler = handler; }
    // Bind through the buffer caches of ops 17 and 18; bindArrayBuffer says whether the binding changed.
    bool bindArrayBuffer(std::uint32_t buffer);
    void bindElementArrayBuffer(std::uint32_t buffer);
    // GL's mode for a primitive number of the stream; false outside the table.
    [[nodiscard]] static bool glPrimitive(std::uint32_t primitive, unsigned int& mode);
    [[nodiscard]] const GLFunctions& glFunctions() const { return m_gl; }

private:
    void executeShared(const RenderCommand& header, const RenderCommandIterator& at);
    void setCapability(std::uint32_t index, bool enable);
    void setDepthMask(bool mask);
    void bindFramebuffer(std::uint32_t name);
    void callDebugLabel(std::uint16_t opcode, const RenderCommand& header,
                        const RenderCommandIterator& at) const;

    const GLFunctions& m_gl;
    ExtendedCommandHandler m_extended_handler = nullptr;
    RendererDebugLabelAPI m_debug_labels;
    bool m_may_modify_state_outside_render_loop = false;
    TransformBlock m_transforms;
    Cached<bool> m_capabilities[kCapabilityCount];
    Cached<std::uint32_t> m_element_array_buffer;
    Cached<std::uint32_t> m_array_buffer;
    Cached<std::uint32_t> m_depth_function;
    Cached<bool> m_depth_mask;
    Cached<std::uint32_t> m_blend_source;
    Cached<std::uint32_t> m_blend_destination;
    std::uint32_t m_default_framebuffer = 0;
    Cached<std::uint32_t> m_framebuffer;
    Color<float> m_clear_color{0.0F, 0.0F, 0.0F, 0.0F};
    Cached<ViewportCommand> m_viewport;
    float m_identity[16] = {};
    bool m_transpose_matrices = true;
    Cached<float> m_line_width;
    bool m_warned_unhandled = false;
};

}  // namespace engine::renderer
