#pragma once
// The renderer of the programmable OpenGL pipeline: the shared render commands (opcodes 0-25) run by
// the shared executor (SharedCommandExecutor.h), whose state cache it uses, and opcodes from 26 up
// handed to the extended-command handler a subclass installs.
//
// Where the executor asks its renderer: op 0 copies the camera block, its four matrices handed to
// GL (projection, view, view-projection, inverse projection) transposed unless op 6 said otherwise;
// ops 7 and 12 mean nothing here; capabilities 4-8 go to setExtraCapability and op 18 to
// applyVertexLayout, both for a subclass. Each execution starts with a reset: the full one
// (capabilities forgotten too) when "platform.may_modify_opengl_state_outside_renderloop" is set,
// else the light one.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/renderer/GLFunctions.h"
#include "engine/renderer/RenderCommandIterator.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/SharedCommandExecutor.h"
#include "engine/renderer/TransformBlock.h"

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
    [[nodiscard]] std::uint32_t defaultFramebuffer() const { return m_shared.defaultFramebuffer(); }
    [[nodiscard]] bool transposesMatrices() const { return m_shared.transposesMatrices(); }
    [[nodiscard]] const float* identityMatrix() const { return m_identity; }

protected:
    void setExtendedCommandHandler(ExtendedCommandHandler handler) { m_extended_handler = handler; }
    // Bind through the buffer caches of ops 17 and 18; bindArrayBuffer says whether the binding changed.
    bool bindArrayBuffer(std::uint32_t buffer) { return m_shared.bindArrayBuffer(buffer); }
    void bindElementArrayBuffer(std::uint32_t buffer) { m_shared.bindElementArrayBuffer(buffer); }
    // GL's mode for a primitive number of the stream; false outside the table.
    [[nodiscard]] static bool glPrimitive(std::uint32_t primitive, unsigned int& mode);
    [[nodiscard]] const GLFunctions& glFunctions() const { return m_shared.gl(); }

private:
    friend class SharedCommandExecutor<GLFunctions>;

    // The executor's hooks.
    void setTransforms(const std::uint8_t* block);
    void setColor(const ColorCommand& /*color*/) {}
    void setPointParameters(const PointParametersCommand& /*point*/) {}
    // Most commands of a frame come here, so the diagnostics stay out of its way.
    bool executeExtended(const RenderCommand& header, const RenderCommandIterator& at,
                         RenderCommandIterator& next, const RenderCommandIterator& end) {
        if (m_extended_handler == nullptr) [[unlikely]] {
            warnUnhandled(header.opcode);
            return true;
        }
        m_extended_handler(*this, reinterpret_cast<const RenderCommand*>(at.bytes()), next, end);
        if (next.offset <= at.offset || next.offset > end.offset) [[unlikely]] {
            warnLeftStream(header.opcode, next.offset);
            return false;
        }
        return true;
    }
    [[gnu::cold]] void warnUnhandled(std::uint16_t opcode);
    [[gnu::cold]] void warnLeftStream(std::uint16_t opcode, std::uint32_t offset) const;

    SharedCommandExecutor<GLFunctions> m_shared;
    ExtendedCommandHandler m_extended_handler = nullptr;
    TransformBlock m_transforms;
    Color<float> m_clear_color{0.0F, 0.0F, 0.0F, 0.0F};
    float m_identity[16] = {};
    bool m_warned_unhandled = false;
};

}  // namespace engine::renderer
