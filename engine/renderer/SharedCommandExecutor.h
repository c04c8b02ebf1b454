#pragma once
// The executor of the shared render commands (opcodes 0-25), one for both OpenGL renderers: the
// fixed-function one runs it over FixedFunctionGLFunctions, the shader one over GLFunctions, tables
// whose first part is the shared block (SharedGLFunctions). It walks a batch's stream, decodes the
// shared opcodes, keeps their state cache and calls its renderer (`Hooks`, which makes the executor
// its friend) only where the two pipelines differ:
//
//   void setTransforms(const std::uint8_t* block)      op 0; the 392-byte camera block as recorded
//   void setColor(const ColorCommand&)                  op 7
//   void setPointParameters(const PointParametersCommand&)   op 12
//   void setExtraCapability(std::uint32_t index, bool enable)   capabilities 4-8 of ops 14-16, when
//                                                       their cached state changes
//   void applyVertexLayout(bool bufferChanged)          op 18, once the array buffer is bound or found
//                                                       bound
//   bool executeExtended(const RenderCommand& header, const RenderCommandIterator& at,
//                        RenderCommandIterator& next, const RenderCommandIterator& end)
//                                                       opcodes from 26 up; it may move `next` past
//                                                       commands it consumed; false ends the batch
//
// The cache skips a GL call whose value is in force: ops 1 and 2 share the framebuffer entry; op 4
// compares all four values; op 8 the depth mask and the function apart; op 9 both factors together;
// ops 10, 17 and 18; ops 14-16 per capability (op 16 sets its face every time). Ops 3 (except its
// depth mask), 5, 13 and 19-25 always reach GL. forgetBindings forgets the buffer and framebuffer
// bindings and turns the matrix order back to transposing; forgetCapabilities forgets the nine
// capabilities. Nothing forgets the viewport, depth, blend and line-width entries: only the stream
// changes them.
//
// Op 3 clears the buffers whose flag is 1; any other flag value means the buffer is not cleared.
// Values outside the index tables (a capability above 8, a depth function, blend factor, face, wrap
// mode, filter or index size without an entry) skip their command with a diagnostic, a primitive
// above 6 without one; so does a command too short for its opcode's record. A header whose size is
// below 4 or runs past the end of the stream ends the execution. Ops 19 and 20 count as draws once
// they hold their record, whatever their primitive. Diagnostics name the renderer's operation given
// at construction ("FixedFunctionOpenGLRenderer::execute - WARNING - ...").
//
// Read from the device information at construction: "opengl.default_framebuffer_id" (0, the name
// op 1 binds), "opengl.debug_label_api" (the functions of ops 23-25) and
// "platform.may_modify_opengl_state_outside_renderloop" (false), which the renderer asks for to
// choose what each execution forgets.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <type_traits>

#include "engine/renderer/GLCommandTables.h"
#include "engine/renderer/RenderCommandIterator.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/SharedGLFunctions.h"
#include "engine/resources/RendererDebugLabelAPI.h"

namespace engine::renderer {

namespace detail {

struct SharedCommandSettings {
    std::uint32_t default_framebuffer = 0;
    bool may_modify_state_outside_render_loop = false;
    RendererDebugLabelAPI debug_labels;
};

[[nodiscard]] SharedCommandSettings readSharedCommandSettings();
// Cold: out of the decoding path's way, since the engine's own streams never reach them.
[[gnu::cold]] void warnOutOfTable(const char* owner, std::uint16_t opcode, const char* what,
                                  std::uint32_t value);
[[gnu::cold]] void warnUnendedLabel(const char* owner, std::uint16_t opcode);
[[gnu::cold]] void warnMalformedHeader(const char* owner, std::uint32_t offset, std::uint32_t size,
                                       std::uint32_t remaining);

}  // namespace detail

template <class Table>
class SharedCommandExecutor {
    static_assert(std::is_base_of_v<SharedGLFunctions, Table>,
                  "the table starts with the shared commands' entry points");

public:
    // `owner` names the renderer's operation in diagnostics; it must outlive the executor.
    SharedCommandExecutor(const Table& gl, const char* owner)
        : m_gl(gl), m_owner(owner), m_settings(detail::readSharedCommandSettings()) {}

    // Executes the `size` bytes of `stream`, calling `hooks` as the header says.
    template <class Hooks>
    void run(const std::uint8_t* stream, std::uint32_t size, Hooks& hooks);

    [[nodiscard]] const Table& gl() const { return m_gl; }
    [[nodiscard]] std::uint32_t defaultFramebuffer() const { return m_settings.default_framebuffer; }
    [[nodiscard]] bool mayModifyStateOutsideRenderLoop() const {
        return m_settings.may_modify_state_outside_render_loop;
    }
    // Whether matrices arrive for transposing (op 6); true after every forgetBindings.
    [[nodiscard]] bool transposesMatrices() const { return m_transpose_matrices; }
    // The draw commands of the last run.
    [[nodiscard]] std::uint32_t drawCount() const { return m_draw_count; }

    void forgetBindings() {
        m_index_buffer.reset();
        m_vertex_buffer.reset();
        m_framebuffer.reset();
        m_transpose_matrices = true;
    }
    void forgetCapabilities() {
        for (std::optional<bool>& capability : m_capabilities) {
            capability.reset();
        }
    }

    // Binds through the caches of ops 18 and 17; bindArrayBuffer says whether the binding changed.
    bool bindArrayBuffer(std::uint32_t buffer) {
        if (m_vertex_buffer == buffer) {
            return false;
        }
        m_gl.bindBuffer(glcommands::kArrayBuffer, buffer);
        m_vertex_buffer = buffer;
        return true;
    }
    void bindElementArrayBuffer(std::uint32_t buffer) {
        if (m_index_buffer != buffer) {
            m_gl.bindBuffer(glcommands::kElementArrayBuffer, buffer);
            m_index_buffer = buffer;
        }
    }

private:
    template <class Hooks>
    void execute(RenderCommand header, RenderCommandIterator at, Hooks& hooks);
    template <class Hooks>
    void setCapability(std::uint16_t opcode, std::uint32_t index, bool enable, Hooks& hooks);
    template <class Hooks>
    void cullFace(std::uint16_t opcode, std::uint32_t face, Hooks& hooks);

    void clear(const ClearCommand& clear);
    void setViewport(const ViewportCommand& viewport);
    void setDepthState(std::uint16_t opcode, const DepthStateCommand& depth);
    void setBlendFunc(std::uint16_t opcode, const BlendFuncCommand& blend);
    void setLineWidth(float width);
    void drawArrays(const DrawArraysCommand& draw) const;
    void drawElements(std::uint16_t opcode, const DrawElementsCommand& draw) const;
    void setWrapMode(std::uint16_t opcode, std::uint32_t mode) const;
    void setFilter(std::uint16_t opcode, std::uint32_t filter) const;
    void label(const RenderCommand& header, const RenderCommandIterator& at) const;

    void setDepthMask(bool mask) {
        if (m_depth_mask != mask) {
            m_gl.depthMask(mask ? 1 : 0);
            m_depth_mask = mask;
        }
    }
    void bindFramebuffer(std::uint32_t name) {
        if (m_framebuffer != name) {
            m_gl.bindFramebuffer(glcommands::kFramebuffer, name);
            m_framebuffer = name;
        }
    }

    const Table& m_gl;
    const char* m_owner;
    detail::SharedCommandSettings m_settings;
    std::uint32_t m_draw_count = 0;
    bool m_transpose_matrices = true;
    std::optional<bool> m_capabilities[kCapabilityCount];
    std::optional<std::uint32_t> m_index_buffer;
    std::optional<std::uint32_t> m_vertex_buffer;
    std::optional<std::uint32_t> m_framebuffer;
    std::optional<ViewportCommand> m_viewport;
    std::optional<std::uint32_t> m_depth_function;
    std::optional<bool> m_depth_mask;
    std::optional<std::uint32_t> m_blend_source;
    std::optional<std::uint32_t> m_blend_destination;
    std::optional<float> m_line_width;
};

template <class Table>
template <class Hooks>
void SharedCommandExecutor<Table>::run(const std::uint8_t* stream, std::uint32_t size, Hooks& hooks) {
    m_draw_count = 0;
    RenderCommandIterator position{stream, 0};
    const RenderCommandIterator end{stream, size};
    while (position.offset != end.offset) {
        const std::uint32_t remaining = end.offset - position.offset;
        RenderCommand header;
        if (!glcommands::readHeader(position, remaining, header)) {
            detail::warnMalformedHeader(m_owner, position.offset, header.size, remaining);
            return;
        }
        RenderCommandIterator next{stream, position.offset + header.size};
        if (header.opcode < Op_FirstExtended) {
            execute(header, position, hooks);
        } else if (!hooks.executeExtended(header, position, next, end)) {
            return;
        }
        position = next;
    }
}

template <class Table>
template <class Hooks>
void SharedCommandExecutor<Table>::execute(RenderCommand header, RenderCommandIterator at, Hooks& hooks) {
    using glcommands::fits;
    switch (header.opcode) {
        case Op_SetTransforms:
            if (fits<SetTransformsCommand>(header)) {
                hooks.setTransforms(at.bytes() + offsetof(SetTransformsCommand, block));
            }
            return;
        case Op_BindDefaultFramebuffer:
            bindFramebuffer(m_settings.default_framebuffer);
            return;
        case Op_BindFramebuffer:
            if (fits<BindFramebufferCommand>(header)) {
                bindFramebuffer(at.read<BindFramebufferCommand>().framebuffer);
            }
            return;
        case Op_Clear:
            if (fits<ClearCommand>(header)) {
                clear(at.read<ClearCommand>());
            }
            return;
        case Op_Viewport:
            if (fits<ViewportCommand>(header)) {
                setViewport(at.read<ViewportCommand>());
            }
            return;
        case Op_Scissor:
            if (fits<ScissorCommand>(header)) {
                const auto s = at.read<ScissorCommand>();
                m_gl.scissor(s.x, s.y, s.width, s.height);
            }
            return;
        case Op_SetMatrixOrder:
            if (fits<SetMatrixOrderCommand>(header)) {
                m_transpose_matrices = at.read<SetMatrixOrderCommand>().order == 0;
            }
            return;
        case Op_Color:
            if (fits<ColorCommand>(header)) {
                hooks.setColor(at.read<ColorCommand>());
            }
            return;
        case Op_DepthState:
            if (fits<DepthStateCommand>(header)) {
                setDepthState(header.opcode, at.read<DepthStateCommand>());
            }
            return;
        case Op_BlendFunc:
            if (fits<BlendFuncCommand>(header)) {
                setBlendFunc(header.opcode, at.read<BlendFuncCommand>());
            }
            return;
        case Op_LineWidth:
            if (fits<LineWidthCommand>(header)) {
                setLineWidth(at.read<LineWidthCommand>().width);
            }
            return;
        case Op_PointParameters:
            if (fits<PointParametersCommand>(header)) {
                hooks.setPointParameters(at.read<PointParametersCommand>());
            }
            return;
        case Op_ColorMask:
            if (fits<ColorMaskCommand>(header)) {
                const auto mask = at.read<ColorMaskCommand>();
                m_gl.colorMask(mask.red, mask.green, mask.blue, mask.alpha);
            }
            return;
        case Op_Enable:
        case Op_Disable:
            if (fits<EnableCommand>(header)) {
                setCapability(header.opcode, at.read<EnableCommand>().capability, header.opcode == Op_Enable,
                              hooks);
            }
            return;
        case Op_CullFace:
            if (fits<CullFaceCommand>(header)) {
                cullFace(header.opcode, at.read<CullFaceCommand>().face, hooks);
            }
            return;
        case Op_BindIndexBuffer:
            if (fits<BindIndexBufferCommand>(header)) {
                bindElementArrayBuffer(at.read<BindIndexBufferCommand>().buffer);
            }
            return;
        case Op_BindVertexBuffer:
            if (fits<BindVertexBufferCommand>(header)) {
                hooks.applyVertexLayout(bindArrayBuffer(at.read<BindVertexBufferCommand>().buffer));
            }
            return;
        case Op_DrawArrays:
            if (fits<DrawArraysCommand>(header)) {
                ++m_draw_count;
                drawArrays(at.read<DrawArraysCommand>());
            }
            return;
        case Op_DrawElements:
            if (fits<DrawElementsCommand>(header)) {
                ++m_draw_count;
                drawElements(header.opcode, at.read<DrawElementsCommand>());
            }
            return;
        case Op_TextureWrap:
            if (fits<TextureWrapCommand>(header)) {
                setWrapMode(header.opcode, at.read<TextureWrapCommand>().mode);
            }
            return;
        case Op_TextureFilter:
            if (fits<TextureFilterCommand>(header)) {
                setFilter(header.opcode, at.read<TextureFilterCommand>().filter);
            }
            return;
        case Op_PushDebugGroup:
        case Op_InsertDebugMarker:
            label(header, at);
            return;
        case Op_PopDebugGroup:
            m_settings.debug_labels.pop_group_marker();
            return;
        default:  // op 11, line stipple: neither pipeline of ES has one
            return;
    }
}

template <class Table>
template <class Hooks>
void SharedCommandExecutor<Table>::setCapability(std::uint16_t opcode, std::uint32_t index, bool enable,
                                                 Hooks& hooks) {
    if (index >= kCapabilityCount) {
        detail::warnOutOfTable(m_owner, opcode, "capability", index);
        return;
    }
    std::optional<bool>& entry = m_capabilities[index];
    if (entry == enable) {
        return;
    }
    if (index < std::size(glcommands::kCapabilities)) {
        (enable ? m_gl.enable : m_gl.disable)(glcommands::kCapabilities[index]);
    } else {
        hooks.setExtraCapability(index, enable);
    }
    entry = enable;
}

template <class Table>
void SharedCommandExecutor<Table>::clear(const ClearCommand& clear) {
    std::uint32_t mask = 0;
    if (clear.clear_color == 1) {
        m_gl.clearColor(clear.red, clear.green, clear.blue, clear.alpha);
        mask |= glcommands::kColorBufferBit;
    }
    if (clear.clear_depth == 1) {
        m_gl.clearDepthf(clear.depth);
        // Clearing depth writes through the depth mask.
        setDepthMask(true);
        mask |= glcommands::kDepthBufferBit;
    }
    if (clear.clear_stencil == 1) {
        m_gl.clearStencil(clear.stencil);
        mask |= glcommands::kStencilBufferBit;
    }
    if (mask != 0) {
        m_gl.clear(mask);
    }
}

template <class Table>
void SharedCommandExecutor<Table>::setViewport(const ViewportCommand& v) {
    if (m_viewport && m_viewport->x == v.x && m_viewport->y == v.y && m_viewport->width == v.width &&
        m_viewport->height == v.height) {
        return;
    }
    m_gl.viewport(v.x, v.y, v.width, v.height);
    m_viewport = v;
}

template <class Table>
void SharedCommandExecutor<Table>::setDepthState(std::uint16_t opcode, const DepthStateCommand& depth) {
    setDepthMask(depth.write_mask != 0);
    if (depth.function >= kDepthFunctionCount) {
        detail::warnOutOfTable(m_owner, opcode, "depth function", depth.function);
        return;
    }
    if (m_depth_function != depth.function) {
        m_gl.depthFunc(glcommands::kDepthFunctions[depth.function]);
        m_depth_function = depth.function;
    }
}

template <class Table>
void SharedCommandExecutor<Table>::setBlendFunc(std::uint16_t opcode, const BlendFuncCommand& blend) {
    if (blend.source >= kBlendFactorCount || blend.destination >= kBlendFactorCount) {
        detail::warnOutOfTable(m_owner, opcode, "blend factor", std::max(blend.source, blend.destination));
        return;
    }
    if (m_blend_source == blend.source && m_blend_destination == blend.destination) {
        return;
    }
    m_gl.blendFunc(glcommands::kBlendFactors[blend.source], glcommands::kBlendFactors[blend.destination]);
    m_blend_source = blend.source;
    m_blend_destination = blend.destination;
}

template <class Table>
void SharedCommandExecutor<Table>::setLineWidth(float width) {
    if (m_line_width != width) {
        m_gl.lineWidth(width);
        m_line_width = width;
    }
}

template <class Table>
template <class Hooks>
void SharedCommandExecutor<Table>::cullFace(std::uint16_t opcode, std::uint32_t face, Hooks& hooks) {
    if (face >= kFaceCount) {
        detail::warnOutOfTable(m_owner, opcode, "face", face);
        return;
    }
    setCapability(opcode, Capability_CullFace, true, hooks);
    m_gl.cullFace(glcommands::kFaces[face]);
}

template <class Table>
void SharedCommandExecutor<Table>::drawArrays(const DrawArraysCommand& draw) const {
    if (draw.primitive < kPrimitiveCount) {
        m_gl.drawArrays(glcommands::kPrimitives[draw.primitive], draw.first, draw.count);
    }
}

template <class Table>
void SharedCommandExecutor<Table>::drawElements(std::uint16_t opcode, const DrawElementsCommand& draw) const {
    if (draw.primitive() >= kPrimitiveCount) {
        return;
    }
    const std::uint32_t type = glcommands::indexType(draw.indexSize());
    if (type == 0) {
        detail::warnOutOfTable(m_owner, opcode, "index size", draw.indexSize());
        return;
    }
    m_gl.drawElements(glcommands::kPrimitives[draw.primitive()], static_cast<int>(draw.count), type,
                      bufferOffset(draw.offset));
}

template <class Table>
void SharedCommandExecutor<Table>::setWrapMode(std::uint16_t opcode, std::uint32_t mode) const {
    if (mode >= std::size(glcommands::kWrapModes)) {
        detail::warnOutOfTable(m_owner, opcode, "wrap mode", mode);
        return;
    }
    const auto wrap = static_cast<int>(glcommands::kWrapModes[mode]);
    m_gl.texParameteri(glcommands::kTexture2D, glcommands::kTextureWrapS, wrap);
    m_gl.texParameteri(glcommands::kTexture2D, glcommands::kTextureWrapT, wrap);
}

template <class Table>
void SharedCommandExecutor<Table>::setFilter(std::uint16_t opcode, std::uint32_t filter) const {
    if (filter >= kTextureFilterCount) {
        detail::warnOutOfTable(m_owner, opcode, "texture filter", filter);
        return;
    }
    m_gl.texParameteri(glcommands::kTexture2D, glcommands::kTextureMinFilter,
                       static_cast<int>(glcommands::kFilters[filter][0]));
    m_gl.texParameteri(glcommands::kTexture2D, glcommands::kTextureMagFilter,
                       static_cast<int>(glcommands::kFilters[filter][1]));
}

template <class Table>
void SharedCommandExecutor<Table>::label(const RenderCommand& header, const RenderCommandIterator& at) const {
    const char* const text = glcommands::labelText(header, at);
    if (text == nullptr) {
        detail::warnUnendedLabel(m_owner, header.opcode);
    } else if (header.opcode == Op_PushDebugGroup) {
        m_settings.debug_labels.push_group_marker(0, text);
    } else {
        m_settings.debug_labels.insert_event_marker(0, text);
    }
}

}  // namespace engine::renderer
