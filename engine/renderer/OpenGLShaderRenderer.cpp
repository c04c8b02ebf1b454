#include "engine/renderer/OpenGLShaderRenderer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include <GLES2/gl2.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/DefaultMaterialProperties.h"
#include "engine/renderer/GLCommandTables.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::renderer::OpenGLShaderRenderer, engine::renderer::Renderer,
              "engine::renderer::OpenGLShaderRenderer")

namespace engine::renderer {

namespace {

using glcommands::fits;
using glcommands::indexType;
using glcommands::kBlendFactors;
using glcommands::kCapabilities;
using glcommands::kDepthFunctions;
using glcommands::kFaces;
using glcommands::kFilters;
using glcommands::kPrimitives;
using glcommands::transposeInPlace;

// The shared tables spell the enums as numbers; they are ES 2.0's too.
static_assert(kCapabilities[0] == GL_DEPTH_TEST && kCapabilities[1] == GL_BLEND &&
              kCapabilities[2] == GL_SCISSOR_TEST && kCapabilities[3] == GL_CULL_FACE);
static_assert(kDepthFunctions[2] == GL_GREATER && kDepthFunctions[5] == GL_EQUAL);
static_assert(kBlendFactors[4] == GL_DST_COLOR && kBlendFactors[9] == GL_ONE_MINUS_DST_ALPHA);
static_assert(kFaces[2] == GL_FRONT_AND_BACK && kPrimitives[0] == GL_LINE_STRIP &&
              kPrimitives[6] == GL_POINTS);
static_assert(kFilters[5][0] == GL_LINEAR_MIPMAP_LINEAR && glcommands::kUnsignedInt == GL_UNSIGNED_INT);

void outOfTable(std::uint16_t opcode, const char* what, std::uint32_t value) {
    dbg::print("OpenGLShaderRenderer::execute - WARNING - op %u: %s %u is outside its table; skipped",
               static_cast<unsigned>(opcode), what, value);
}

}  // namespace

OpenGLShaderRenderer::OpenGLShaderRenderer() : m_gl(gl()) {
    DefaultMaterialProperties::build();
    OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(Resources::instance());

    const DeviceInfo& device = iPhoneDeviceInfo::instance();
    m_default_framebuffer =
        static_cast<std::uint32_t>(device.getInt("opengl.default_framebuffer_id").value_or(0));
    m_may_modify_state_outside_render_loop =
        device.getBool("platform.may_modify_opengl_state_outside_renderloop").value_or(false);
    if (const auto labels = device.get<RendererDebugLabelAPI>("opengl.debug_label_api")) {
        // A record with holes keeps the do-nothing functions there.
        const RendererDebugLabelAPI none;
        m_debug_labels.push_group_marker =
            labels->push_group_marker ? labels->push_group_marker : none.push_group_marker;
        m_debug_labels.pop_group_marker =
            labels->pop_group_marker ? labels->pop_group_marker : none.pop_group_marker;
        m_debug_labels.insert_event_marker =
            labels->insert_event_marker ? labels->insert_event_marker : none.insert_event_marker;
    }

    for (std::size_t i = 0; i < 4; ++i) {
        m_identity[5 * i] = 1.0F;
    }
    resetStateCache();
}

OpenGLShaderRenderer::~OpenGLShaderRenderer() = default;

std::unique_ptr<RenderBatch> OpenGLShaderRenderer::createRenderBatch() {
    return std::make_unique<RenderBatch>();
}

void OpenGLShaderRenderer::resetStateCacheLight() {
    m_transforms = TransformBlock{};
    m_transpose_matrices = true;
    m_element_array_buffer.valid = false;
    m_array_buffer.valid = false;
    m_framebuffer.valid = false;
}

void OpenGLShaderRenderer::resetStateCache() {
    resetStateCacheLight();
    for (Cached<bool>& capability : m_capabilities) {
        capability.valid = false;
    }
}

void OpenGLShaderRenderer::setExtraCapability(std::uint32_t /*index*/, bool /*enable*/) {}

void OpenGLShaderRenderer::applyVertexLayout(bool /*bufferChanged*/) {}

bool OpenGLShaderRenderer::bindArrayBuffer(std::uint32_t buffer) {
    if (m_array_buffer.valid && m_array_buffer.value == buffer) {
        return false;
    }
    m_gl.bindBuffer(GL_ARRAY_BUFFER, buffer);
    m_array_buffer = {true, buffer};
    return true;
}

void OpenGLShaderRenderer::bindElementArrayBuffer(std::uint32_t buffer) {
    if (!m_element_array_buffer.valid || m_element_array_buffer.value != buffer) {
        m_gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        m_element_array_buffer = {true, buffer};
    }
}

bool OpenGLShaderRenderer::glPrimitive(std::uint32_t primitive, unsigned int& mode) {
    if (primitive >= kPrimitiveCount) {
        return false;
    }
    mode = kPrimitives[primitive];
    return true;
}

void OpenGLShaderRenderer::execute(RenderBatch& batch) {
    if (m_may_modify_state_outside_render_loop) {
        resetStateCache();
    } else {
        resetStateCacheLight();
    }
    RenderCommandIterator position{batch.data(), 0};
    const RenderCommandIterator end{batch.data(), batch.writeOffset()};
    while (position.offset != end.offset) {
        const std::uint32_t remaining = end.offset - position.offset;
        RenderCommand header;
        if (!glcommands::readHeader(position, remaining, header)) {
            dbg::print(
                "OpenGLShaderRenderer::execute - WARNING - command at byte %u has size %u with %u bytes "
                "left; the rest of the batch is skipped",
                position.offset, static_cast<unsigned>(header.size), remaining);
            return;
        }
        RenderCommandIterator next{batch.data(), position.offset + header.size};
        if (header.opcode >= Op_FirstExtended) {
            if (m_extended_handler != nullptr) {
                m_extended_handler(*this, reinterpret_cast<const RenderCommand*>(position.bytes()), next,
                                   end);
                if (next.offset <= position.offset || next.offset > end.offset) {
                    dbg::print(
                        "OpenGLShaderRenderer::execute - WARNING - the handler of op %u left the stream at "
                        "byte %u; the rest of the batch is skipped",
                        static_cast<unsigned>(header.opcode), next.offset);
                    return;
                }
            } else if (!m_warned_unhandled) {
                m_warned_unhandled = true;
                dbg::print(
                    "OpenGLShaderRenderer::execute - WARNING - op %u needs a renderer extension; skipped",
                    static_cast<unsigned>(header.opcode));
            }
        } else {
            executeShared(header, position);
        }
        position = next;
    }
}

void OpenGLShaderRenderer::setCapability(std::uint32_t index, bool enable) {
    Cached<bool>& entry = m_capabilities[index];
    if (entry.valid && entry.value == enable) {
        return;
    }
    if (index < std::size(kCapabilities)) {
        (enable ? m_gl.enable : m_gl.disable)(kCapabilities[index]);
    } else {
        setExtraCapability(index, enable);
    }
    entry = {true, enable};
}

void OpenGLShaderRenderer::setDepthMask(bool mask) {
    if (m_depth_mask.valid && m_depth_mask.value == mask) {
        return;
    }
    m_gl.depthMask(mask ? GL_TRUE : GL_FALSE);
    m_depth_mask = {true, mask};
}

void OpenGLShaderRenderer::bindFramebuffer(std::uint32_t name) {
    if (m_framebuffer.valid && m_framebuffer.value == name) {
        return;
    }
    m_gl.bindFramebuffer(GL_FRAMEBUFFER, name);
    m_framebuffer = {true, name};
}

void OpenGLShaderRenderer::callDebugLabel(std::uint16_t opcode, const RenderCommand& header,
                                          const RenderCommandIterator& at) const {
    const char* const label = glcommands::labelText(header, at);
    if (label == nullptr) {
        dbg::print("OpenGLShaderRenderer::execute - WARNING - op %u: the label has no end; skipped",
                   static_cast<unsigned>(opcode));
        return;
    }
    if (opcode == Op_PushDebugGroup) {
        m_debug_labels.push_group_marker(0, label);
    } else {
        m_debug_labels.insert_event_marker(0, label);
    }
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one case per opcode reads best as one switch.
void OpenGLShaderRenderer::executeShared(const RenderCommand& header, const RenderCommandIterator& at) {
    switch (header.opcode) {
        case Op_SetTransforms: {
            if (!fits<SetTransformsCommand>(header)) {
                return;
            }
            std::memcpy(&m_transforms, at.bytes() + sizeof(RenderCommand), sizeof m_transforms);
            if (m_transpose_matrices) {
                transposeInPlace(m_transforms.projection);
                transposeInPlace(m_transforms.view);
                transposeInPlace(m_transforms.view_projection);
                transposeInPlace(m_transforms.inverse_projection);
            }
            return;
        }
        case Op_BindDefaultFramebuffer:
            bindFramebuffer(m_default_framebuffer);
            return;
        case Op_BindFramebuffer:
            if (fits<BindFramebufferCommand>(header)) {
                bindFramebuffer(at.read<BindFramebufferCommand>().framebuffer);
            }
            return;
        case Op_Clear: {
            if (!fits<ClearCommand>(header)) {
                return;
            }
            const auto clear = at.read<ClearCommand>();
            GLbitfield mask = 0;
            if (clear.clear_color == 1) {
                m_gl.clearColor(clear.red, clear.green, clear.blue, clear.alpha);
                mask |= GL_COLOR_BUFFER_BIT;
            }
            if (clear.clear_depth == 1) {
                m_gl.clearDepthf(clear.depth);
                // Clearing depth writes through the depth mask.
                setDepthMask(true);
                mask |= GL_DEPTH_BUFFER_BIT;
            }
            if (clear.clear_stencil == 1) {
                m_gl.clearStencil(clear.stencil);
                mask |= GL_STENCIL_BUFFER_BIT;
            }
            if (mask != 0) {
                m_gl.clear(mask);
            }
            return;
        }
        case Op_Viewport: {
            if (!fits<ViewportCommand>(header)) {
                return;
            }
            const auto v = at.read<ViewportCommand>();
            const ViewportCommand& cached = m_viewport.value;
            if (m_viewport.valid && cached.x == v.x && cached.y == v.y && cached.width == v.width &&
                cached.height == v.height) {
                return;
            }
            m_gl.viewport(v.x, v.y, v.width, v.height);
            m_viewport = {true, v};
            return;
        }
        case Op_Scissor: {
            if (fits<ScissorCommand>(header)) {
                const auto s = at.read<ScissorCommand>();
                m_gl.scissor(s.x, s.y, s.width, s.height);
            }
            return;
        }
        case Op_SetMatrixOrder:
            if (fits<SetMatrixOrderCommand>(header)) {
                m_transpose_matrices = at.read<SetMatrixOrderCommand>().order == 0;
            }
            return;
        case Op_Color:
        case Op_LineStipple:
        case Op_PointParameters:
            return;
        case Op_DepthState: {
            if (!fits<DepthStateCommand>(header)) {
                return;
            }
            const auto depth = at.read<DepthStateCommand>();
            setDepthMask(depth.write_mask != 0);
            if (depth.function >= kDepthFunctionCount) {
                outOfTable(header.opcode, "depth function", depth.function);
                return;
            }
            if (!m_depth_function.valid || m_depth_function.value != depth.function) {
                m_gl.depthFunc(kDepthFunctions[depth.function]);
                m_depth_function = {true, depth.function};
            }
            return;
        }
        case Op_BlendFunc: {
            if (!fits<BlendFuncCommand>(header)) {
                return;
            }
            const auto blend = at.read<BlendFuncCommand>();
            if (blend.source >= kBlendFactorCount || blend.destination >= kBlendFactorCount) {
                outOfTable(header.opcode, "blend factor", std::max(blend.source, blend.destination));
                return;
            }
            if (m_blend_source.valid && m_blend_destination.valid && m_blend_source.value == blend.source &&
                m_blend_destination.value == blend.destination) {
                return;
            }
            m_gl.blendFunc(kBlendFactors[blend.source], kBlendFactors[blend.destination]);
            m_blend_source = {true, blend.source};
            m_blend_destination = {true, blend.destination};
            return;
        }
        case Op_LineWidth: {
            if (!fits<LineWidthCommand>(header)) {
                return;
            }
            const float width = at.read<LineWidthCommand>().width;
            if (!m_line_width.valid || m_line_width.value != width) {
                m_gl.lineWidth(width);
                m_line_width = {true, width};
            }
            return;
        }
        case Op_ColorMask: {
            if (fits<ColorMaskCommand>(header)) {
                const auto mask = at.read<ColorMaskCommand>();
                m_gl.colorMask(mask.red, mask.green, mask.blue, mask.alpha);
            }
            return;
        }
        case Op_Enable:
        case Op_Disable: {
            if (!fits<EnableCommand>(header)) {
                return;
            }
            const std::uint32_t capability = at.read<EnableCommand>().capability;
            if (capability >= kCapabilityCount) {
                outOfTable(header.opcode, "capability", capability);
                return;
            }
            setCapability(capability, header.opcode == Op_Enable);
            return;
        }
        case Op_CullFace: {
            if (!fits<CullFaceCommand>(header)) {
                return;
            }
            const std::uint32_t face = at.read<CullFaceCommand>().face;
            if (face >= kFaceCount) {
                outOfTable(header.opcode, "face", face);
                return;
            }
            setCapability(Capability_CullFace, true);
            m_gl.cullFace(kFaces[face]);
            return;
        }
        case Op_BindIndexBuffer: {
            if (!fits<BindIndexBufferCommand>(header)) {
                return;
            }
            bindElementArrayBuffer(at.read<BindIndexBufferCommand>().buffer);
            return;
        }
        case Op_BindVertexBuffer: {
            if (!fits<BindVertexBufferCommand>(header)) {
                return;
            }
            applyVertexLayout(bindArrayBuffer(at.read<BindVertexBufferCommand>().buffer));
            return;
        }
        case Op_DrawArrays: {
            if (!fits<DrawArraysCommand>(header)) {
                return;
            }
            const auto draw = at.read<DrawArraysCommand>();
            if (draw.primitive >= kPrimitiveCount) {
                return;
            }
            m_gl.drawArrays(kPrimitives[draw.primitive], draw.first, draw.count);
            return;
        }
        case Op_DrawElements: {
            if (!fits<DrawElementsCommand>(header)) {
                return;
            }
            const auto draw = at.read<DrawElementsCommand>();
            const GLenum type = indexType(draw.indexSize());
            if (draw.primitive() >= kPrimitiveCount) {
                return;
            }
            if (type == 0) {
                outOfTable(header.opcode, "index size", draw.indexSize());
                return;
            }
            m_gl.drawElements(kPrimitives[draw.primitive()], static_cast<GLsizei>(draw.count), type,
                              bufferOffset(draw.offset));
            return;
        }
        case Op_TextureWrap: {
            if (!fits<TextureWrapCommand>(header)) {
                return;
            }
            const std::uint32_t mode = at.read<TextureWrapCommand>().mode;
            if (mode > 1) {
                outOfTable(header.opcode, "wrap mode", mode);
                return;
            }
            const GLint wrap = mode == 0 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
            m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
            m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
            return;
        }
        case Op_TextureFilter: {
            if (!fits<TextureFilterCommand>(header)) {
                return;
            }
            const std::uint32_t filter = at.read<TextureFilterCommand>().filter;
            if (filter >= kTextureFilterCount) {
                outOfTable(header.opcode, "texture filter", filter);
                return;
            }
            m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(kFilters[filter][0]));
            m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(kFilters[filter][1]));
            return;
        }
        case Op_PushDebugGroup:
        case Op_InsertDebugMarker:
            callDebugLabel(header.opcode, header, at);
            return;
        case Op_PopDebugGroup:
            m_debug_labels.pop_group_marker();
            return;
        default:
            return;
    }
}

}  // namespace engine::renderer
