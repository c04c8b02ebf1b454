/*
 * Plays a recorded render batch into OpenGL ES 1.1. The shared executor walks the stream and is
 * handed this renderer, whose methods turn commands into matrix, texture unit, fog, colour and
 * vertex array state. Most setters compare with a cached copy of the GL state and skip calls that
 * would change nothing, so the caches have to match GL; execute therefore first drops those that
 * code outside the stream may have made stale. Vertex layouts and depth offsets are held back: a
 * layout waits for the next buffer bind, an offset for the next model-view matrix.
 */
#include "engine/renderer/FixedFunctionOpenGLRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include <GLES/gl.h>
#include <GLES/glext.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/DefaultMaterialProperties.h"
#include "engine/renderer/FixedFunctionMaterialRegistration.h"
#include "engine/renderer/GLCommandTables.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::renderer::FixedFunctionOpenGLRenderer, engine::renderer::Renderer,
              "engine::renderer::FixedFunctionOpenGLRenderer")

namespace engine::renderer {

namespace {

namespace tables = glcommands;
using tables::fits;

// Indexed by the Matrix_ constants that setMatrixMode takes, so the order here must follow theirs
// or matrices land on the wrong stack.
constexpr GLenum kMatrixModes[] = {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE};
constexpr GLenum kFogModes[kFogModeCount] = {GL_LINEAR, GL_EXP, GL_EXP2};
// The vertex description's component type codes; GL_INT and GL_UNSIGNED_INT are not ES 1.1 names.
constexpr GLenum kComponentTypes[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                      0x1404,  0x1405,           GL_FLOAT};
// Runs parallel to kClientArraySlots and is indexed by the Array_ constants: entry i names the GL
// array that is fed from the vertex slot in entry i of the other table.
constexpr GLenum kClientArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY,
                                    GL_POINT_SIZE_ARRAY_OES};
constexpr std::size_t kClientArraySlots[] = {VertexDescription::Slot_Vertex, VertexDescription::Slot_Normal,
                                             VertexDescription::Slot_Color,
                                             VertexDescription::Slot_PointSize};

// This table and the three after it are indexed by the raw field values of a TextureEnvironment,
// so their order is part of the command format: mode 1 is GL_MODULATE and mode 5 GL_COMBINE.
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
    // The sign is tested before the cast; with four entries, index 3 is the last one found, while
    // -1 and 4 both give `outside`.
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
            // For z = -10 and offset 0.1 the quotient is 0.1 / (-10 * -9.9), about 0.00101, and is
            // returned as it is. At z = -1000 it shrinks to about 1e-7, so the least offset takes
            // its place. An offset of 0 also yields the least offset, with a positive sign.
            return (q >= 0.0F ? 1.0F : -1.0F) * std::max(kLeastDepthOffset, std::fabs(q));
        }
    }
    return offset < 0.0F ? -kLeastDepthOffset : kLeastDepthOffset;
}

constexpr const char* kExecute = "FixedFunctionOpenGLRenderer::execute";

void outOfTable(std::uint16_t opcode, const char* what, std::uint32_t value) {
    detail::warnOutOfTable(kExecute, opcode, what, value);
}

void copyMatrix(float* out, const float* matrix, bool transpose) {
    std::memcpy(out, matrix, sizeof(float) * 16);
    if (transpose) {
        tables::transposeInPlace(out);
    }
}

// The value itself carries nothing: its initialiser runs with this unit's static initialisation
// and registers the factory, so the renderer can be created by its kind without being named
// elsewhere.
const bool g_registered = [] {
    (void)registerRenderer(RendererKind::FixedFunction,
                           [] { return std::make_unique<FixedFunctionOpenGLRenderer>(); });
    return true;
}();

}  // namespace

// m_shared is built from m_gl, so m_gl has to be declared before it in the class.
FixedFunctionOpenGLRenderer::FixedFunctionOpenGLRenderer()
    : m_gl(fixedFunctionGL()), m_shared(m_gl, kExecute) {
    registerFixedFunctionMaterials();
    DefaultMaterialProperties::build();

    // Every OpenGL ES 1.1 device has at least one unit, and the renderer manages at most eight.
    m_unit_count = static_cast<std::uint32_t>(
        std::clamp(iPhoneDeviceInfo::instance().getInt("opengl.textures.num_units").value_or(2), 1,
                   static_cast<int>(kMaxTextureUnits)));
    for (std::uint32_t slot = 0; slot < kMaxTextureUnits; ++slot) {
        m_units[slot].unit = slot;
    }
    m_gl.hint(GL_FOG_HINT, GL_FASTEST);

    // GL's own start state is assumed nowhere: every array and unit the cache tracks starts off.
    m_gl.disableClientState(GL_VERTEX_ARRAY);
    m_gl.disableClientState(GL_NORMAL_ARRAY);
    m_gl.disableClientState(GL_COLOR_ARRAY);
    // Units beyond the device's count do not exist in GL; selecting one would only raise an error.
    for (std::uint32_t slot = 0; slot < m_unit_count; ++slot) {
        // The coordinate array belongs to the selected client unit, the binding and the enable to
        // the selected unit, so the selection has to come first.
        selectUnit(slot);
        m_gl.disableClientState(GL_TEXTURE_COORD_ARRAY);
        m_gl.bindTexture(GL_TEXTURE_2D, 0);
        m_gl.disable(GL_TEXTURE_2D);
    }
    m_gl.disableClientState(GL_POINT_SIZE_ARRAY_OES);
    // These flags record the four disable calls above; a flag that disagreed with GL would make
    // setClientArray skip a call that is needed.
    for (std::uint32_t array = 0; array < ClientArrayCount; ++array) {
        m_client_arrays[array] = false;
    }
}

FixedFunctionOpenGLRenderer::~FixedFunctionOpenGLRenderer() = default;

// Only stored: the colour reaches GL when execute clears for a batch without draws.
void FixedFunctionOpenGLRenderer::setClearColor(const Color<float>& color) {
    m_clear_color = color;
}

std::unique_ptr<RenderBatch> FixedFunctionOpenGLRenderer::createRenderBatch() {
    return std::make_unique<RenderBatch>();
}

// Empties cached values so that the next setter finds no match and calls GL again. Matrix mode,
// fog, point size and the units' enables and environments are kept from frame to frame, so code
// outside the stream must leave those as it found them.
void FixedFunctionOpenGLRenderer::forgetFrameState() {
    // Render targets bind their framebuffers outside the stream, so the binding left by the last
    // frame is never trusted.
    m_shared.forgetBindings();
    // With no unit selected, an op 32 or 33 that comes too early in the stream is skipped instead
    // of changing whichever unit the last frame used.
    m_active_unit.reset();
    for (std::uint32_t slot = 0; slot < m_unit_count; ++slot) {
        m_units[slot].texture.reset();
    }
    if (m_shared.mayModifyStateOutsideRenderLoop()) {
        m_color.reset();
        m_applied_layout.reset();
        // The pending layout goes too, so a buffer bound before the next op 26 finds an empty
        // layout and turns the arrays off.
        m_pending_layout.reset();
        m_shared.forgetCapabilities();
        for (std::optional<bool>& array : m_client_arrays) {
            array.reset();
        }
    }
}

void FixedFunctionOpenGLRenderer::execute(RenderBatch& batch) {
    forgetFrameState();
    m_shared.run(batch.data(), batch.writeOffset(), *this);
    batch.recordStatistics(m_shared.drawCount());
    // Draws decide, not bytes: a batch that only sets state still counts as empty. The clear goes
    // to the framebuffer bound at that point and obeys GL's current scissor and colour mask.
    if (batch.clearWhenEmpty() && m_shared.drawCount() == 0) {
        m_gl.clearColor(m_clear_color.r, m_clear_color.g, m_clear_color.b, m_clear_color.a);
        m_gl.clear(GL_COLOR_BUFFER_BIT);
    }
}

// Keeps the projection in the layout GL reads, without any depth offset, because loadModelView
// derives its adjusted copies from it and setDepthOffset restores it. If an offset is on, the
// plain matrix loaded here lasts until the next op 35.
void FixedFunctionOpenGLRenderer::setTransforms(const std::uint8_t* block) {
    // Only the projection is used: the model-view matrix comes with each draw (op 35).
    std::memcpy(m_projection, block + offsetof(TransformBlock, projection), sizeof m_projection);
    if (m_shared.transposesMatrices()) {
        tables::transposeInPlace(m_projection);
    }
    loadMatrix(Matrix_Projection, m_projection);
}

// GL scales the point size by 1 / sqrt(constant + linear * d + quadratic * d * d). With 0, 0 and
// 0.01, a point at distance 20 is drawn at 1 / sqrt(4), half its size. The factors are sent on
// each call, the size only when it changes.
void FixedFunctionOpenGLRenderer::setPointParameters(const PointParametersCommand& point) {
    const float attenuation[3] = {point.constant, point.linear, point.quadratic};
    m_gl.pointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
    if (m_point_size != point.size) {
        m_gl.pointSize(point.size);
        m_point_size = point.size;
    }
}

// Capabilities 4, 5 and 6 have no GL state here; the executor only records them.
void FixedFunctionOpenGLRenderer::setExtraCapability(std::uint32_t index, bool enable) {
    if (index == Capability_PointSprite) {
        (enable ? m_gl.enable : m_gl.disable)(GL_POINT_SPRITE_OES);
        // Point sprites take their texture coordinates from the sprite on the first unit.
        selectUnit(0);
        // Unit 0 stays selected afterwards, so a texture bind that follows directly acts on it.
        m_gl.texEnvi(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, enable ? GL_TRUE : GL_FALSE);
    } else if (index == Capability_Fog) {
        (enable ? m_gl.enable : m_gl.disable)(GL_FOG);
    }
}

// While the buffer stays the same the caches hold, and arrays that already match the pending
// layout are not sent again.
void FixedFunctionOpenGLRenderer::applyVertexLayout(bool bufferChanged) {
    if (bufferChanged) {
        // Array pointers are offsets into the buffer bound when they were set.
        m_applied_layout.reset();
        for (FixedFunctionTextureUnitState& unit : m_units) {
            unit.coord_format.reset();
        }
    }
    applyPendingLayout();
}

// A payload is read only after fits has accepted the header for that command type; otherwise the
// command is dropped without touching any state. Ops 30 and 31 carry no payload and need no such
// check.
void FixedFunctionOpenGLRenderer::executeFixedFunction(const RenderCommand& header,
                                                       const RenderCommandIterator& at) {
    switch (header.opcode) {
        case Op_SetVertexLayout:
            if (fits<SetVertexLayoutCommand>(header)) {
                // Nothing reaches GL yet. A second op 26 before the next buffer bind simply
                // replaces this layout.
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
            // Selected here explicitly because the calls below select the unit only when they have
            // something to change, and a following op 32 relies on this unit being the selected
            // one.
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
                // With four units, unit 1 turns off units 2 and 3. The test on `unit` itself
                // guards against wraparound: for 0xFFFFFFFF, unit + 1 is 0, and without the test
                // the loop would turn off every unit.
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
            // Must follow the loop, since disableUnit may have selected another unit, and the next
            // texture bind is meant for unit 0.
            selectUnit(0);
            enableTexture2D(0);
            resetEnvironment(0);
            return;
        case Op_BindTexture:
            if (fits<BindTextureCommand>(header) && unitSelected(header.opcode)) {
                bindTexture(at.read<BindTextureCommand>().texture);
                FixedFunctionTextureUnitState& unit = m_units[*m_active_unit];
                // A plain bind implies an identity texture matrix. The flag limits the reset to
                // units where op 33 loaded a matrix, so ordinary binds cost no matrix calls.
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
                copyMatrix(matrix, command.matrix, m_shared.transposesMatrices());
                loadMatrix(Matrix_Texture, matrix);
                // Set without looking at the values, so even an identity matrix sent by op 33 is
                // reset by the unit's next op 32.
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

void FixedFunctionOpenGLRenderer::setMatrixMode(std::uint32_t mode) {
    if (m_matrix_mode != mode) {
        m_gl.matrixMode(kMatrixModes[mode]);
        m_matrix_mode = mode;
    }
}

// Matrices are sent without comparison. In texture mode GL writes to the stack of the selected
// unit, so the caller must have selected it.
void FixedFunctionOpenGLRenderer::loadMatrix(std::uint32_t mode, const float* matrix) {
    setMatrixMode(mode);
    m_gl.loadMatrixf(matrix);
}

// An empty cache counts as different, so the first colour after forgetFrameState has cleared it is
// sent.
void FixedFunctionOpenGLRenderer::setColor(const ColorCommand& color) {
    if (m_color && m_color->red == color.red && m_color->green == color.green &&
        m_color->blue == color.blue && m_color->alpha == color.alpha) {
        return;
    }
    m_gl.color4f(color.red, color.green, color.blue, color.alpha);
    m_color = color;
}

// Checks against the device's own count rather than the maximum of eight: on a device with two
// units, unit 2 is reported and its command skipped.
bool FixedFunctionOpenGLRenderer::unitInRange(std::uint16_t opcode, std::uint32_t unit) const {
    if (unit < m_unit_count) {
        return true;
    }
    outOfTable(opcode, "texture unit", unit);
    return false;
}

// Guards the places that dereference m_active_unit, which is empty at the start of each batch.
bool FixedFunctionOpenGLRenderer::unitSelected(std::uint16_t opcode) const {
    if (m_active_unit) {
        return true;
    }
    dbg::print("FixedFunctionOpenGLRenderer::execute - WARNING - op %u: no texture unit is selected; skipped",
               static_cast<unsigned>(opcode));
    return false;
}

// GL keeps two selections, one for textures and environments and one for coordinate arrays. Moving
// them together lets m_active_unit stand for both; changing only one elsewhere would send later
// coordinate pointers or binds to the wrong unit.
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

// Turns off the unit's texturing and coordinate array and unbinds a texture known to be bound. Its
// environment and texture matrix stay in GL and in the cache, so enabling the unit again with the
// same environment sends nothing for it.
void FixedFunctionOpenGLRenderer::disableUnit(std::uint32_t slot) {
    FixedFunctionTextureUnitState& unit = m_units[slot];
    if (!unit.texture_2d_enabled) {
        return;
    }
    selectUnit(slot);
    m_gl.disable(GL_TEXTURE_2D);
    setCoordArray(unit, false);
    // A binding that is unknown, as after forgetFrameState, is left alone, as is one that is
    // already 0.
    if (unit.texture && *unit.texture != 0) {
        m_gl.bindTexture(GL_TEXTURE_2D, 0);
        unit.texture = 0U;
    }
    unit.texture_2d_enabled = false;
}

// An empty environment means the unit is at its default, so repeated resets cost nothing.
// applyEnvironment stores the default it has just sent, which is why the cache is emptied
// afterwards.
void FixedFunctionOpenGLRenderer::resetEnvironment(std::uint32_t slot) {
    if (m_units[slot].environment) {
        applyEnvironment(slot, TextureEnvironment{});
        m_units[slot].environment.reset();
    }
}

// Compares the environment as a whole: if a single field differs, the full set is sent again.
void FixedFunctionOpenGLRenderer::applyEnvironment(std::uint32_t slot,
                                                   const TextureEnvironment& environment) {
    FixedFunctionTextureUnitState& unit = m_units[slot];
    if (unit.environment == environment) {
        return;
    }
    selectUnit(slot);
    const std::int32_t mode = environment.field(TextureEnvironment::Field_Mode);
    // A mode outside the table is looked up as 0 and not sent, so GL keeps the unit's previous
    // mode.
    if (const GLint glMode = lookup(kEnvironmentModes, mode, 0); glMode != 0) {
        m_gl.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, glMode);
    }
    if (mode == TextureEnvironment::Mode_Combine) {
        m_gl.texEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB,
                     lookup(kCombineFunctions, environment.field(TextureEnvironment::Field_CombineRGB), 0));
        m_gl.texEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA,
                     lookup(kCombineFunctions, environment.field(TextureEnvironment::Field_CombineAlpha), 0));
    }
    // Without a colour of its own, the environment leaves the unit's constant colour as it was.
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

// Works on the selected unit and dereferences it, so callers check unitSelected first.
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
        // ES 1.1 has no integer fog call, so the enum travels as a float; values this small
        // convert exactly.
        const auto mode = static_cast<float>(kFogModes[fog.mode]);
        m_gl.fogfv(GL_FOG_MODE, &mode);
        m_fog_mode = fog.mode;
    }
    if (m_fog_density != fog.density) {
        m_gl.fogfv(GL_FOG_DENSITY, &fog.density);
        m_fog_density = fog.density;
    }
    // Start and end are cached as a pair, so a change in either one sends both.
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
    copyMatrix(modelView, matrix, m_shared.transposesMatrices());
    if (m_depth_offset_enabled != 0) {
        // The offset moves depth in eye space at the draw's own depth, so the projection is adjusted
        // per draw; the copy kept for op 36 stays as op 0 gave it.
        float projection[16];
        std::memcpy(projection, m_projection, sizeof projection);
        // With a perspective projection, normalised depth is -p10 - p14 / z, so this gives a point
        // at z the depth of one at z + offset. For near 1 and far 100, p10 is -1.0202 and p14
        // -2.0202; at z = -10 with offset 0.1, p10 becomes -1.0182 and the depth falls from 0.8182
        // to 0.8161, the value at z = -9.9. Element 14 of the model-view matrix, its z
        // translation, stands for the whole draw's depth.
        projection[10] -= projection[14] * depthOffsetScale(modelView[14], m_depth_offset);
        loadMatrix(Matrix_Projection, projection);
    }
    loadMatrix(Matrix_ModelView, modelView);
}

// Turning the offset off takes effect at once, because loadModelView then no longer touches the
// projection and the last adjusted one would otherwise stay loaded. Turning it on is only
// recorded.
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

// GL applies this to the selected client unit, so the caller has to select `unit` before a change.
void FixedFunctionOpenGLRenderer::setCoordArray(FixedFunctionTextureUnitState& unit, bool enable) {
    if (unit.coord_array_enabled == enable) {
        return;
    }
    (enable ? m_gl.enableClientState : m_gl.disableClientState)(GL_TEXTURE_COORD_ARRAY);
    unit.coord_array_enabled = enable;
    if (!enable) {
        // Forgetting the format makes the next enable send its pointer again.
        unit.coord_format.reset();
    }
}

// Brings GL's arrays in line with the pending layout, or turns them off when there is none.
// Element offsets are passed as pointers, which GL reads as offsets into the bound vertex buffer,
// so the buffer must be bound before this runs.
void FixedFunctionOpenGLRenderer::applyPendingLayout() {
    static const VertexDescription kNoLayout;
    const VertexDescription& layout = m_pending_layout ? *m_pending_layout : kNoLayout;
    const auto stride = static_cast<GLsizei>(layout.getStride());
    const auto typeOf = [](const VertexDescription::Element& element) {
        // Type code 0 gives GL_BYTE and 6 GL_FLOAT; a code past the end of the table is treated as
        // float.
        return element.type() < std::size(kComponentTypes) ? kComponentTypes[element.type()] : GL_FLOAT;
    };
    const auto pointer = [](const VertexDescription::Element& element) {
        return bufferOffset(element.offset());
    };

    // Coordinates come before the early return below because a unit may have been enabled since
    // the same layout was last applied and still lack its pointer.
    for (std::uint32_t slot = 0; slot < m_unit_count; ++slot) {
        FixedFunctionTextureUnitState& unit = m_units[slot];
        if (!unit.texture_2d_enabled) {
            continue;
        }
        // Unit 1 takes the second coordinate set if the layout has one and otherwise shares the
        // first, as units from 2 up do.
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
        // Arrays missing from the layout are switched off here, so GL does not go on reading them
        // through an old pointer.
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
                // GL takes normals as three components, so the element's count is not passed.
                m_gl.normalPointer(typeOf(*element), stride, pointer(*element));
                break;
            case Array_Color:
                m_gl.colorPointer(count, typeOf(*element), stride, pointer(*element));
                break;
            default:
                // Point sizes are single values and are sent as floats whatever type the element
                // names.
                m_gl.pointSizePointerOES(GL_FLOAT, stride, pointer(*element));
                break;
        }
    }
    // Recorded only once all arrays are set, so an equal layout can be skipped until the buffer
    // changes or the cache is dropped.
    m_applied_layout = layout;
}

}  // namespace engine::renderer
