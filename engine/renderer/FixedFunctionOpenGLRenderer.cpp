#include "engine/renderer/FixedFunctionOpenGLRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include <GLES/gl.h>
#include <GLES/glext.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/DefaultMaterialProperties.h"
#include "engine/renderer/FixedFunctionMaterialRegistration.h"
#include "engine/renderer/GLCommandTables.h"
#include "engine/renderer/GLFunctions.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::renderer::FixedFunctionOpenGLRenderer, engine::renderer::Renderer,
              "engine::renderer::FixedFunctionOpenGLRenderer")

namespace engine::renderer {

namespace {

namespace tables = glcommands;
using tables::fits;

// The shared tables spell the enums as numbers; they are ES 1.1's too.
static_assert(tables::kCapabilities[0] == GL_DEPTH_TEST && tables::kCapabilities[1] == GL_BLEND &&
              tables::kCapabilities[2] == GL_SCISSOR_TEST && tables::kCapabilities[3] == GL_CULL_FACE);
static_assert(tables::kDepthFunctions[2] == GL_GREATER && tables::kDepthFunctions[5] == GL_EQUAL);
static_assert(tables::kBlendFactors[4] == GL_DST_COLOR && tables::kBlendFactors[9] == GL_ONE_MINUS_DST_ALPHA);
static_assert(tables::kFaces[2] == GL_FRONT_AND_BACK && tables::kPrimitives[0] == GL_LINE_STRIP &&
              tables::kPrimitives[4] == GL_TRIANGLE_FAN && tables::kPrimitives[6] == GL_POINTS);
static_assert(tables::kFilters[5][0] == GL_LINEAR_MIPMAP_LINEAR && tables::kWrapModes[0] == GL_CLAMP_TO_EDGE);
static_assert(tables::kUnsignedByte == GL_UNSIGNED_BYTE && tables::kUnsignedShort == GL_UNSIGNED_SHORT);

constexpr GLenum kMatrixModes[] = {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE};
constexpr GLenum kFogModes[kFogModeCount] = {GL_LINEAR, GL_EXP, GL_EXP2};
// The vertex description's component type codes; GL_INT and GL_UNSIGNED_INT are not ES 1.1 names.
constexpr GLenum kComponentTypes[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                      0x1404,  0x1405,           GL_FLOAT};
constexpr GLenum kClientArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY,
                                    GL_POINT_SIZE_ARRAY_OES};
constexpr std::size_t kClientArraySlots[] = {VertexDescription::Slot_Vertex, VertexDescription::Slot_Normal,
                                             VertexDescription::Slot_Color,
                                             VertexDescription::Slot_PointSize};

constexpr GLint kEnvironmentModes[] = {GL_ADD, GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE, GL_COMBINE};
constexpr GLint kCombineFunctions[] = {GL_REPLACE,    GL_MODULATE,    GL_ADD,
                                       GL_ADD_SIGNED, GL_INTERPOLATE, GL_SUBTRACT};
constexpr GLint kSources[] = {GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR, GL_PREVIOUS};
constexpr GLint kOperands[] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
// The combiner inputs in the order they are sent, each with its field and whether it is a source.
struct CombinerParameter {
    GLenum name;
    TextureEnvironment::Field field;
    bool source;
};
constexpr CombinerParameter kCombinerParameters[] = {
    {GL_SRC0_RGB, TextureEnvironment::Field_Source0RGB, true},
    {GL_OPERAND0_RGB, TextureEnvironment::Field_Operand0RGB, false},
    {GL_SRC0_ALPHA, TextureEnvironment::Field_Source0Alpha, true},
    {GL_OPERAND0_ALPHA, TextureEnvironment::Field_Operand0Alpha, false},
    {GL_SRC1_RGB, TextureEnvironment::Field_Source1RGB, true},
    {GL_OPERAND1_RGB, TextureEnvironment::Field_Operand1RGB, false},
    {GL_SRC1_ALPHA, TextureEnvironment::Field_Source1Alpha, true},
    {GL_OPERAND1_ALPHA, TextureEnvironment::Field_Operand1Alpha, false},
    {GL_SRC2_RGB, TextureEnvironment::Field_Source2RGB, true},
    {GL_OPERAND2_RGB, TextureEnvironment::Field_Operand2RGB, false},
    {GL_SRC2_ALPHA, TextureEnvironment::Field_Source2Alpha, true},
    {GL_OPERAND2_ALPHA, TextureEnvironment::Field_Operand2Alpha, false},
};

// The entry of `table` that a signed field names; `outside` when it names none.
template <std::size_t N>
GLint lookup(const GLint (&table)[N], std::int32_t index, GLint outside) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : outside;
}

// The least eye-space depth offset that still separates two surfaces in a 24-bit depth buffer.
constexpr float kLeastDepthOffset = 4.8e-7F;

// How far a draw at view depth `z` moves element 10 of the projection for an eye-space offset: the
// offset seen at that depth, at least the least offset and in the offset's direction. Where the
// denominator vanishes (z = 0 or z = -offset) or the quotient is not finite, the least offset.
float depthOffsetScale(float z, float offset) {
    const float denominator = z * (z + offset);
    if (denominator != 0.0F) {
        const float q = offset / denominator;
        if (std::isfinite(q)) {
            return (q >= 0.0F ? 1.0F : -1.0F) * std::max(kLeastDepthOffset, std::fabs(q));
        }
    }
    return offset < 0.0F ? -kLeastDepthOffset : kLeastDepthOffset;
}

void outOfTable(std::uint16_t opcode, const char* what, std::uint32_t value) {
    dbg::print("FixedFunctionOpenGLRenderer::execute - WARNING - op %u: %s %u is outside its table; skipped",
               static_cast<unsigned>(opcode), what, value);
}

void copyMatrix(float* out, const float* matrix, bool transpose) {
    std::memcpy(out, matrix, sizeof(float) * 16);
    if (transpose) {
        tables::transposeInPlace(out);
    }
}

const bool g_registered = [] {
    (void)registerRenderer(RendererKind::FixedFunction,
                           [] { return std::make_unique<FixedFunctionOpenGLRenderer>(); });
    return true;
}();

}  // namespace

FixedFunctionOpenGLRenderer::FixedFunctionOpenGLRenderer() : m_gl(fixedFunctionGL()) {
    registerFixedFunctionMaterials();
    DefaultMaterialProperties::build();

    const DeviceInfo& device = iPhoneDeviceInfo::instance();
    m_default_framebuffer =
        static_cast<std::uint32_t>(device.getInt("opengl.default_framebuffer_id").value_or(0));
    // Every OpenGL ES 1.1 device has at least one unit, and the renderer manages at most eight.
    m_unit_count = static_cast<std::uint32_t>(std::clamp(
        device.getInt("opengl.textures.num_units").value_or(2), 1, static_cast<int>(kMaxTextureUnits)));
    for (std::uint32_t slot = 0; slot < kMaxTextureUnits; ++slot) {
        m_units[slot].unit = slot;
    }
    m_gl.hint(GL_FOG_HINT, GL_FASTEST);

    m_may_modify_state_outside_render_loop =
        device.getBool("platform.may_modify_opengl_state_outside_renderloop").value_or(false);
    if (const auto labels = device.get<RendererDebugLabelAPI>("opengl.debug_label_api")) {
        const RendererDebugLabelAPI none;
        m_debug_labels.push_group_marker =
            labels->push_group_marker ? labels->push_group_marker : none.push_group_marker;
        m_debug_labels.pop_group_marker =
            labels->pop_group_marker ? labels->pop_group_marker : none.pop_group_marker;
        m_debug_labels.insert_event_marker =
            labels->insert_event_marker ? labels->insert_event_marker : none.insert_event_marker;
    }

    // GL's own start state is assumed nowhere: every array and unit the cache tracks starts off.
    m_gl.disableClientState(GL_VERTEX_ARRAY);
    m_gl.disableClientState(GL_NORMAL_ARRAY);
    m_gl.disableClientState(GL_COLOR_ARRAY);
    // Units beyond the device's count do not exist in GL; selecting one would only raise an error.
    for (std::uint32_t slot = 0; slot < m_unit_count; ++slot) {
        selectUnit(slot);
        m_gl.disableClientState(GL_TEXTURE_COORD_ARRAY);
        m_gl.bindTexture(GL_TEXTURE_2D, 0);
        m_gl.disable(GL_TEXTURE_2D);
    }
    m_gl.disableClientState(GL_POINT_SIZE_ARRAY_OES);
    for (std::uint32_t array = 0; array < ClientArrayCount; ++array) {
        m_client_arrays[array] = false;
    }
}

FixedFunctionOpenGLRenderer::~FixedFunctionOpenGLRenderer() = default;

void FixedFunctionOpenGLRenderer::setClearColor(const Color<float>& color) {
    m_clear_color = color;
}

std::unique_ptr<RenderBatch> FixedFunctionOpenGLRenderer::createRenderBatch() {
    return std::make_unique<RenderBatch>();
}

void FixedFunctionOpenGLRenderer::forgetFrameState() {
    m_vertex_buffer.reset();
    m_index_buffer.reset();
    m_active_unit.reset();
    for (std::uint32_t slot = 0; slot < m_unit_count; ++slot) {
        m_units[slot].texture.reset();
    }
    if (m_may_modify_state_outside_render_loop) {
        m_color.reset();
        m_applied_layout.reset();
        m_pending_layout.reset();
        for (std::optional<bool>& capability : m_capabilities) {
            capability.reset();
        }
        for (std::optional<bool>& array : m_client_arrays) {
            array.reset();
        }
    }
    m_transpose_matrices = true;
    // Render targets bind their framebuffers outside the stream, so the binding left by the last
    // frame is never trusted.
    m_framebuffer.reset();
    m_draw_count = 0;
}

void FixedFunctionOpenGLRenderer::execute(RenderBatch& batch) {
    forgetFrameState();
    RenderCommandIterator position{batch.data(), 0};
    const std::uint32_t end = batch.writeOffset();
    while (position.offset != end) {
        RenderCommand header;
        if (!tables::readHeader(position, end - position.offset, header)) {
            dbg::print(
                "FixedFunctionOpenGLRenderer::execute - WARNING - command at byte %u has size %u with %u "
                "bytes "
                "left; the rest of the batch is skipped",
                position.offset, static_cast<unsigned>(header.size), end - position.offset);
            break;
        }
        if (header.opcode <= Op_LastFixedFunction) {
            executeCommand(header, position);
        }
        position.offset += header.size;
    }
    batch.recordStatistics(m_draw_count);
    if (batch.clearWhenEmpty() && m_draw_count == 0) {
        m_gl.clearColor(m_clear_color.r, m_clear_color.g, m_clear_color.b, m_clear_color.a);
        m_gl.clear(GL_COLOR_BUFFER_BIT);
    }
}

void FixedFunctionOpenGLRenderer::executeCommand(const RenderCommand& header,
                                                 const RenderCommandIterator& at) {
    if (header.opcode < Op_FirstExtended) {
        executeShared(header, at);
    } else {
        executeFixedFunction(header, at);
    }
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one case per opcode reads best as one switch.
void FixedFunctionOpenGLRenderer::executeShared(const RenderCommand& header,
                                                const RenderCommandIterator& at) {
    switch (header.opcode) {
        case Op_SetTransforms:
            if (fits<SetTransformsCommand>(header)) {
                // Only the projection is used: the model-view matrix comes with each draw (op 35).
                copyMatrix(m_projection, reinterpret_cast<const float*>(at.bytes() + sizeof(RenderCommand)),
                           m_transpose_matrices);
                m_has_projection = true;
                loadMatrix(Matrix_Projection, m_projection);
            }
            return;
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
            if (clear.clear_color != 0) {
                m_gl.clearColor(clear.red, clear.green, clear.blue, clear.alpha);
                mask |= GL_COLOR_BUFFER_BIT;
            }
            if (clear.clear_depth != 0) {
                m_gl.clearDepthf(clear.depth);
                // Clearing depth writes through the depth mask.
                setDepthMask(true);
                mask |= GL_DEPTH_BUFFER_BIT;
            }
            if (clear.clear_stencil != 0) {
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
            if (m_viewport && m_viewport->x == v.x && m_viewport->y == v.y && m_viewport->width == v.width &&
                m_viewport->height == v.height) {
                return;
            }
            m_gl.viewport(v.x, v.y, v.width, v.height);
            m_viewport = v;
            return;
        }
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
                setColor(at.read<ColorCommand>());
            }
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
            if (m_depth_function != depth.function) {
                m_gl.depthFunc(tables::kDepthFunctions[depth.function]);
                m_depth_function = depth.function;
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
            if (m_blend_source == blend.source && m_blend_destination == blend.destination) {
                return;
            }
            m_gl.blendFunc(tables::kBlendFactors[blend.source], tables::kBlendFactors[blend.destination]);
            m_blend_source = blend.source;
            m_blend_destination = blend.destination;
            return;
        }
        case Op_LineWidth:
            if (fits<LineWidthCommand>(header)) {
                const float width = at.read<LineWidthCommand>().width;
                if (m_line_width != width) {
                    m_gl.lineWidth(width);
                    m_line_width = width;
                }
            }
            return;
        case Op_PointParameters:
            if (fits<PointParametersCommand>(header)) {
                const auto point = at.read<PointParametersCommand>();
                const float attenuation[3] = {point.constant, point.linear, point.quadratic};
                m_gl.pointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
                if (m_point_size != point.size) {
                    m_gl.pointSize(point.size);
                    m_point_size = point.size;
                }
            }
            return;
        case Op_ColorMask:
            if (fits<ColorMaskCommand>(header)) {
                const auto mask = at.read<ColorMaskCommand>();
                m_gl.colorMask(mask.red, mask.green, mask.blue, mask.alpha);
            }
            return;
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
            m_gl.cullFace(tables::kFaces[face]);
            return;
        }
        case Op_BindIndexBuffer:
            if (fits<BindIndexBufferCommand>(header)) {
                const std::uint32_t buffer = at.read<BindIndexBufferCommand>().buffer;
                if (m_index_buffer != buffer) {
                    m_gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
                    m_index_buffer = buffer;
                }
            }
            return;
        case Op_BindVertexBuffer:
            if (fits<BindVertexBufferCommand>(header)) {
                bindVertexBuffer(at.read<BindVertexBufferCommand>().buffer);
            }
            return;
        case Op_DrawArrays:
        case Op_DrawElements:
            draw(header.opcode == Op_DrawElements, header, at);
            return;
        case Op_TextureWrap:
            if (fits<TextureWrapCommand>(header)) {
                const std::uint32_t mode = at.read<TextureWrapCommand>().mode;
                if (mode >= std::size(tables::kWrapModes)) {
                    outOfTable(header.opcode, "wrap mode", mode);
                    return;
                }
                const auto wrap = static_cast<GLint>(tables::kWrapModes[mode]);
                m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
                m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
            }
            return;
        case Op_TextureFilter:
            if (fits<TextureFilterCommand>(header)) {
                const std::uint32_t filter = at.read<TextureFilterCommand>().filter;
                if (filter >= kTextureFilterCount) {
                    outOfTable(header.opcode, "texture filter", filter);
                    return;
                }
                m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                                   static_cast<GLint>(tables::kFilters[filter][0]));
                m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                                   static_cast<GLint>(tables::kFilters[filter][1]));
            }
            return;
        case Op_PushDebugGroup:
        case Op_InsertDebugMarker:
            debugLabel(header.opcode, header, at);
            return;
        case Op_PopDebugGroup:
            m_debug_labels.pop_group_marker();
            return;
        default:  // op 11, line stipple: ES 1.1 has none
            return;
    }
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one case per opcode reads best as one switch.
void FixedFunctionOpenGLRenderer::executeFixedFunction(const RenderCommand& header,
                                                       const RenderCommandIterator& at) {
    switch (header.opcode) {
        case Op_SetVertexLayout:
            if (fits<SetVertexLayoutCommand>(header)) {
                m_pending_layout = at.read<SetVertexLayoutCommand>().description();
            }
            return;
        case Op_EnableTextureUnit: {
            if (!fits<EnableTextureUnitCommand>(header)) {
                return;
            }
            const auto command = at.read<EnableTextureUnitCommand>();
            if (!unitInRange(header.opcode, command.unit)) {
                return;
            }
            selectUnit(command.unit);
            enableTexture2D(command.unit);
            if (command.has_environment != 0) {
                applyEnvironment(command.unit, command.environment);
            } else {
                resetEnvironment(command.unit);
            }
            return;
        }
        case Op_DisableTextureUnit:
            if (fits<DisableTextureUnitCommand>(header)) {
                const std::uint32_t unit = at.read<DisableTextureUnitCommand>().unit;
                if (unitInRange(header.opcode, unit)) {
                    disableUnit(unit);
                }
            }
            return;
        case Op_DisableTextureUnitsAbove:
            if (fits<DisableTextureUnitsAboveCommand>(header)) {
                const std::uint32_t unit = at.read<DisableTextureUnitsAboveCommand>().unit;
                for (std::uint32_t slot = unit + 1; unit < m_unit_count && slot < m_unit_count; ++slot) {
                    disableUnit(slot);
                }
            }
            return;
        case Op_DisableAllTextureUnits:
            for (std::uint32_t slot = 0; slot < m_unit_count; ++slot) {
                disableUnit(slot);
            }
            return;
        case Op_ResetTextureUnits:
            for (std::uint32_t slot = 1; slot < m_unit_count; ++slot) {
                disableUnit(slot);
            }
            selectUnit(0);
            enableTexture2D(0);
            resetEnvironment(0);
            return;
        case Op_BindTexture:
            if (fits<BindTextureCommand>(header) && unitSelected(header.opcode)) {
                bindTexture(at.read<BindTextureCommand>().texture);
                FixedFunctionTextureUnitState& unit = m_units[*m_active_unit];
                if (unit.matrix_not_identity) {
                    setMatrixMode(Matrix_Texture);
                    m_gl.loadIdentity();
                    unit.matrix_not_identity = false;
                }
            }
            return;
        case Op_BindTextureWithMatrix:
            if (fits<BindTextureWithMatrixCommand>(header) && unitSelected(header.opcode)) {
                const auto command = at.read<BindTextureWithMatrixCommand>();
                bindTexture(command.texture);
                float matrix[16];
                copyMatrix(matrix, command.matrix, m_transpose_matrices);
                loadMatrix(Matrix_Texture, matrix);
                m_units[*m_active_unit].matrix_not_identity = true;
            }
            return;
        case Op_Fog:
            if (fits<FogCommand>(header)) {
                setFog(at.read<FogCommand>());
            }
            return;
        case Op_LoadModelViewMatrix:
            if (fits<LoadModelViewMatrixCommand>(header)) {
                loadModelView(at.read<LoadModelViewMatrixCommand>().matrix);
            }
            return;
        case Op_DepthOffset:
            if (fits<DepthOffsetCommand>(header)) {
                setDepthOffset(at.read<DepthOffsetCommand>());
            }
            return;
        default:
            return;
    }
}

void FixedFunctionOpenGLRenderer::setCapability(std::uint32_t index, bool enable) {
    std::optional<bool>& entry = m_capabilities[index];
    if (entry == enable) {
        return;
    }
    const auto toggle = enable ? m_gl.enable : m_gl.disable;
    if (index < std::size(tables::kCapabilities)) {
        toggle(tables::kCapabilities[index]);
    } else if (index == Capability_PointSprite) {
        toggle(GL_POINT_SPRITE_OES);
        // Point sprites take their texture coordinates from the sprite on the first unit.
        selectUnit(0);
        m_gl.texEnvi(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, enable ? GL_TRUE : GL_FALSE);
    } else if (index == Capability_Fog) {
        toggle(GL_FOG);
    }
    entry = enable;
}

void FixedFunctionOpenGLRenderer::setDepthMask(bool mask) {
    if (m_depth_mask != mask) {
        m_gl.depthMask(mask ? GL_TRUE : GL_FALSE);
        m_depth_mask = mask;
    }
}

void FixedFunctionOpenGLRenderer::bindFramebuffer(std::uint32_t name) {
    if (m_framebuffer != name) {
        m_gl.bindFramebufferOES(GL_FRAMEBUFFER_OES, name);
        m_framebuffer = name;
    }
}

void FixedFunctionOpenGLRenderer::setMatrixMode(std::uint32_t mode) {
    if (m_matrix_mode != mode) {
        m_gl.matrixMode(kMatrixModes[mode]);
        m_matrix_mode = mode;
    }
}

void FixedFunctionOpenGLRenderer::loadMatrix(std::uint32_t mode, const float* matrix) {
    setMatrixMode(mode);
    m_gl.loadMatrixf(matrix);
}

void FixedFunctionOpenGLRenderer::setColor(const ColorCommand& color) {
    if (m_color && m_color->red == color.red && m_color->green == color.green &&
        m_color->blue == color.blue && m_color->alpha == color.alpha) {
        return;
    }
    m_gl.color4f(color.red, color.green, color.blue, color.alpha);
    m_color = color;
}

void FixedFunctionOpenGLRenderer::bindVertexBuffer(std::uint32_t buffer) {
    if (m_vertex_buffer != buffer) {
        m_gl.bindBuffer(GL_ARRAY_BUFFER, buffer);
        m_vertex_buffer = buffer;
        // Array pointers are offsets into the buffer bound when they were set.
        m_applied_layout.reset();
        for (FixedFunctionTextureUnitState& unit : m_units) {
            unit.coord_format.reset();
        }
    }
    applyPendingLayout();
}

void FixedFunctionOpenGLRenderer::draw(bool elements, const RenderCommand& header,
                                       const RenderCommandIterator& at) {
    if (elements) {
        if (!fits<DrawElementsCommand>(header)) {
            return;
        }
        const auto command = at.read<DrawElementsCommand>();
        ++m_draw_count;
        const std::uint32_t type = tables::indexType(command.indexSize());
        if (command.primitive() >= kPrimitiveCount) {
            return;
        }
        if (type == 0) {
            outOfTable(header.opcode, "index size", command.indexSize());
            return;
        }
        m_gl.drawElements(tables::kPrimitives[command.primitive()], static_cast<GLsizei>(command.count), type,
                          bufferOffset(command.offset));
        return;
    }
    if (!fits<DrawArraysCommand>(header)) {
        return;
    }
    const auto command = at.read<DrawArraysCommand>();
    // A draw of an unknown primitive still counts: the frame meant to draw.
    ++m_draw_count;
    if (command.primitive < kPrimitiveCount) {
        m_gl.drawArrays(tables::kPrimitives[command.primitive], command.first, command.count);
    }
}

void FixedFunctionOpenGLRenderer::debugLabel(std::uint16_t opcode, const RenderCommand& header,
                                             const RenderCommandIterator& at) const {
    const char* const label = tables::labelText(header, at);
    if (label == nullptr) {
        dbg::print("FixedFunctionOpenGLRenderer::execute - WARNING - op %u: the label has no end; skipped",
                   static_cast<unsigned>(opcode));
        return;
    }
    if (opcode == Op_PushDebugGroup) {
        m_debug_labels.push_group_marker(0, label);
    } else {
        m_debug_labels.insert_event_marker(0, label);
    }
}

bool FixedFunctionOpenGLRenderer::unitInRange(std::uint16_t opcode, std::uint32_t unit) const {
    if (unit < m_unit_count) {
        return true;
    }
    outOfTable(opcode, "texture unit", unit);
    return false;
}

bool FixedFunctionOpenGLRenderer::unitSelected(std::uint16_t opcode) const {
    if (m_active_unit) {
        return true;
    }
    dbg::print("FixedFunctionOpenGLRenderer::execute - WARNING - op %u: no texture unit is selected; skipped",
               static_cast<unsigned>(opcode));
    return false;
}

void FixedFunctionOpenGLRenderer::selectUnit(std::uint32_t slot) {
    if (m_active_unit == slot) {
        return;
    }
    const GLenum unit = GL_TEXTURE0 + m_units[slot].unit;
    m_gl.activeTexture(unit);
    m_gl.clientActiveTexture(unit);
    m_active_unit = slot;
}

void FixedFunctionOpenGLRenderer::enableTexture2D(std::uint32_t slot) {
    FixedFunctionTextureUnitState& unit = m_units[slot];
    if (!unit.texture_2d_enabled) {
        selectUnit(slot);
        m_gl.enable(GL_TEXTURE_2D);
        unit.texture_2d_enabled = true;
    }
}

void FixedFunctionOpenGLRenderer::disableUnit(std::uint32_t slot) {
    FixedFunctionTextureUnitState& unit = m_units[slot];
    if (!unit.texture_2d_enabled) {
        return;
    }
    selectUnit(slot);
    m_gl.disable(GL_TEXTURE_2D);
    setCoordArray(unit, false);
    if (unit.texture && *unit.texture != 0) {
        m_gl.bindTexture(GL_TEXTURE_2D, 0);
        unit.texture = 0U;
    }
    unit.texture_2d_enabled = false;
}

void FixedFunctionOpenGLRenderer::resetEnvironment(std::uint32_t slot) {
    if (m_units[slot].environment) {
        applyEnvironment(slot, TextureEnvironment{});
        m_units[slot].environment.reset();
    }
}

void FixedFunctionOpenGLRenderer::applyEnvironment(std::uint32_t slot,
                                                   const TextureEnvironment& environment) {
    FixedFunctionTextureUnitState& unit = m_units[slot];
    if (unit.environment == environment) {
        return;
    }
    selectUnit(slot);
    const std::int32_t mode = environment.field(TextureEnvironment::Field_Mode);
    if (const GLint glMode = lookup(kEnvironmentModes, mode, 0); glMode != 0) {
        m_gl.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, glMode);
    }
    if (mode == TextureEnvironment::Mode_Combine) {
        m_gl.texEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB,
                     lookup(kCombineFunctions, environment.field(TextureEnvironment::Field_CombineRGB), 0));
        m_gl.texEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA,
                     lookup(kCombineFunctions, environment.field(TextureEnvironment::Field_CombineAlpha), 0));
    }
    if (environment.has_color != 0) {
        m_gl.texEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, environment.color);
    }
    for (const CombinerParameter& parameter : kCombinerParameters) {
        const std::int32_t value = environment.field(parameter.field);
        m_gl.texEnvi(GL_TEXTURE_ENV, parameter.name,
                     parameter.source ? lookup(kSources, value, 0) : lookup(kOperands, value, 0));
    }
    unit.environment = environment;
}

void FixedFunctionOpenGLRenderer::bindTexture(std::uint32_t name) {
    FixedFunctionTextureUnitState& unit = m_units[*m_active_unit];
    if (unit.texture != name) {
        m_gl.bindTexture(GL_TEXTURE_2D, name);
        unit.texture = name;
    }
}

void FixedFunctionOpenGLRenderer::setFog(const FogCommand& fog) {
    if (fog.mode >= kFogModeCount) {
        outOfTable(Op_Fog, "fog mode", fog.mode);
        return;
    }
    if (m_fog_mode != fog.mode) {
        const auto mode = static_cast<float>(kFogModes[fog.mode]);
        m_gl.fogfv(GL_FOG_MODE, &mode);
        m_fog_mode = fog.mode;
    }
    if (m_fog_density != fog.density) {
        m_gl.fogfv(GL_FOG_DENSITY, &fog.density);
        m_fog_density = fog.density;
    }
    const std::array<float, 2> range{fog.start, fog.end};
    if (m_fog_range != range) {
        m_gl.fogfv(GL_FOG_START, &fog.start);
        m_gl.fogfv(GL_FOG_END, &fog.end);
        m_fog_range = range;
    }
    const std::array<float, 4> color{fog.color[0], fog.color[1], fog.color[2], fog.color[3]};
    if (m_fog_color != color) {
        m_gl.fogfv(GL_FOG_COLOR, fog.color);
        m_fog_color = color;
    }
}

void FixedFunctionOpenGLRenderer::loadModelView(const float* matrix) {
    float modelView[16];
    copyMatrix(modelView, matrix, m_transpose_matrices);
    if (m_depth_offset_enabled != 0) {
        // The offset moves depth in eye space at the draw's own depth, so the projection is adjusted
        // per draw; the copy kept for op 36 stays as op 0 gave it.
        float projection[16];
        std::memcpy(projection, m_projection, sizeof projection);
        projection[10] -= projection[14] * depthOffsetScale(modelView[14], m_depth_offset);
        loadMatrix(Matrix_Projection, projection);
    }
    loadMatrix(Matrix_ModelView, modelView);
}

void FixedFunctionOpenGLRenderer::setDepthOffset(const DepthOffsetCommand& command) {
    if (command.enable == 0 && m_depth_offset_enabled != 0) {
        loadMatrix(Matrix_Projection, m_projection);
    }
    m_depth_offset_enabled = command.enable;
    m_depth_offset = command.offset;
}

void FixedFunctionOpenGLRenderer::setClientArray(std::uint32_t array, bool enable) {
    if (m_client_arrays[array] == enable) {
        return;
    }
    (enable ? m_gl.enableClientState : m_gl.disableClientState)(kClientArrays[array]);
    m_client_arrays[array] = enable;
}

void FixedFunctionOpenGLRenderer::setCoordArray(FixedFunctionTextureUnitState& unit, bool enable) {
    if (unit.coord_array_enabled == enable) {
        return;
    }
    (enable ? m_gl.enableClientState : m_gl.disableClientState)(GL_TEXTURE_COORD_ARRAY);
    unit.coord_array_enabled = enable;
    if (!enable) {
        unit.coord_format.reset();
    }
}

void FixedFunctionOpenGLRenderer::applyPendingLayout() {
    static const VertexDescription kNoLayout;
    const VertexDescription& layout = m_pending_layout ? *m_pending_layout : kNoLayout;
    const auto stride = static_cast<GLsizei>(layout.getStride());
    const auto typeOf = [](const VertexDescription::Element& element) {
        return element.type() < std::size(kComponentTypes) ? kComponentTypes[element.type()] : GL_FLOAT;
    };
    const auto pointer = [](const VertexDescription::Element& element) {
        return bufferOffset(element.offset());
    };

    for (std::uint32_t slot = 0; slot < m_unit_count; ++slot) {
        FixedFunctionTextureUnitState& unit = m_units[slot];
        if (!unit.texture_2d_enabled) {
            continue;
        }
        const std::optional<VertexDescription::Element> element =
            slot == 1 && layout.has(VertexDescription::Slot_TexCoord2)
                ? layout.getElement(VertexDescription::Slot_TexCoord2)
                : layout.getElement(VertexDescription::Slot_TexCoord);
        if (element) {
            if (unit.coord_array_enabled && unit.coord_format == element) {
                continue;
            }
            selectUnit(slot);
            setCoordArray(unit, true);
            m_gl.texCoordPointer(static_cast<GLint>(element->count()), typeOf(*element), stride,
                                 pointer(*element));
            unit.coord_format = element;
        } else if (unit.coord_array_enabled) {
            selectUnit(slot);
            setCoordArray(unit, false);
        }
    }

    if (m_applied_layout == layout) {
        return;
    }
    for (std::uint32_t array = 0; array < ClientArrayCount; ++array) {
        const std::optional<VertexDescription::Element> element = layout.getElement(kClientArraySlots[array]);
        setClientArray(array, element.has_value());
        if (!element) {
            continue;
        }
        const auto count = static_cast<GLint>(element->count());
        switch (array) {
            case Array_Vertex:
                m_gl.vertexPointer(count, typeOf(*element), stride, pointer(*element));
                break;
            case Array_Normal:
                m_gl.normalPointer(typeOf(*element), stride, pointer(*element));
                break;
            case Array_Color:
                m_gl.colorPointer(count, typeOf(*element), stride, pointer(*element));
                break;
            default:
                m_gl.pointSizePointerOES(GL_FLOAT, stride, pointer(*element));
                break;
        }
    }
    m_applied_layout = layout;
}

}  // namespace engine::renderer
