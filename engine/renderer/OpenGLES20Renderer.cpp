/*
 * Replays the programmable-pipeline commands of a render batch as OpenGL ES 2.0 calls, leaving out
 * those that would set what is already in force. The base class walks the batch and reaches
 * executeCommand through the handler installed by the constructor. Texture binds and uniforms go
 * to GL as their commands come, while vertex attributes are recorded and sent by pointAttributes
 * before a draw. The uniform slots hold pointers to command bytes rather than copies, so those
 * bytes must stay in place until the slots are cleared. A program switch clears the slots and
 * marks the attributes off, so uniforms and attributes have to follow UseProgram.
 */
#include "engine/renderer/OpenGLES20Renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include <GLES2/gl2.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLES20Commands.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::renderer::OpenGLES20Renderer, engine::renderer::OpenGLShaderRenderer,
              "engine::renderer::OpenGLES20Renderer")

namespace engine::renderer {

namespace {

// Initialising this constant is what enters the factory, so registration happens during static
// initialisation and needs no call from elsewhere.
const bool g_registered = [] {
    (void)registerRenderer(RendererKind::Shader, [] { return std::make_unique<OpenGLES20Renderer>(); });
    return true;
}();

// Smallest capacity a stream buffer is given; larger ones come from doubling it, so a stream of
// 200000 bytes gets 262144.
constexpr std::uint32_t kInitialStreamBytes = 65536;

// Indexed by the type number in a packed attribute word, so the order is part of the command
// format: 1 is GL_UNSIGNED_BYTE and 6 is GL_FLOAT.
constexpr GLenum kAttributeTypes[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                      GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT};

// Copies the bytes out, so the command need not be aligned for T. It checks no length: the caller
// makes sure that sizeof(T) bytes are there.
template <class T>
T load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

RenderCommand headerOf(const std::uint8_t* command) {
    return load<RenderCommand>(command);
}

std::uint32_t locationOf(const std::uint8_t* command) {
    return load<std::uint32_t>(command + 4);
}

// A range test: it relies on the uniform opcodes being contiguous, from the matrix at 44 to the
// vec4 at 53, with no other kind of command between them.
bool isUniformCommand(std::uint16_t opcode) {
    return opcode >= Op_UniformMatrix4 && opcode <= Op_UniformVec4;
}

// Commands that upload through the same GL call compare as one kind; matrices (op 44) never compare.
int cacheKind(std::uint16_t opcode) {
    // Kind 0 means "not comparable", and sameValue answers false for it, so the command is
    // uploaded each time. A sampler and an int share kind 2 because both go through glUniform1i.
    switch (opcode) {
        case Op_UniformIdentityMatrix:
            return 1;
        case Op_UniformSampler:
        case Op_UniformInt:
            return 2;
        case Op_UniformFloat:
            return 3;
        case Op_UniformVec2:
            return 4;
        case Op_UniformVec3:
            return 5;
        case Op_UniformVec4Alt:
        case Op_UniformVec4:
            return 6;
        case Op_UniformVec4Array:
            return 7;
        default:
            return 0;
    }
}

// Bytes of value after the location (ops 46-51 and 53).
std::size_t valueBytes(std::uint16_t opcode) {
    switch (opcode) {
        case Op_UniformSampler:
        case Op_UniformInt:
        case Op_UniformFloat:
            return 4;
        case Op_UniformVec2:
            return 8;
        case Op_UniformVec3:
            return 12;
        case Op_UniformVec4Alt:
        case Op_UniformVec4:
            return 16;
        // Matrices and vec4 arrays land here too, with 0; callers have to size and compare those
        // on their own.
        default:
            return 0;
    }
}

// When the flag is not 0, the fixed part is followed by a 64-bit address of the values instead of
// the values themselves.
bool isExternalArray(const std::uint8_t* command) {
    return load<std::uint32_t>(command + offsetof(UniformVec4ArrayCommand, external)) != 0;
}

std::uint32_t arrayCount(const std::uint8_t* command) {
    return load<std::uint32_t>(command + offsetof(UniformVec4ArrayCommand, count));
}

// For an external array the result points outside the batch, so that memory has to stay readable
// as long as a uniform slot refers to the command, since sameValue reads it again.
const float* arrayData(const std::uint8_t* command) {
    if (isExternalArray(command)) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the recorder stored its own address.
        return reinterpret_cast<const float*>(
            static_cast<std::uintptr_t>(load<std::uint64_t>(command + sizeof(UniformVec4ArrayCommand))));
    }
    return reinterpret_cast<const float*>(command + sizeof(UniformVec4ArrayCommand));
}

// Whether the command holds the whole record its opcode needs.
bool wellFormed(const std::uint8_t* command) {
    const RenderCommand header = headerOf(command);
    std::uint64_t needed = 0;
    switch (header.opcode) {
        case Op_UniformMatrix4:
            needed = sizeof(UniformMatrix4Command);
            break;
        case Op_UniformIdentityMatrix:
            needed = sizeof(UniformIdentityMatrixCommand);
            break;
        case Op_UniformVec4Array:
            // The count and the external flag lie inside the fixed part, so its presence is
            // checked before either is read.
            if (header.size < sizeof(UniformVec4ArrayCommand)) {
                return false;
            }
            // A vec4 takes 16 bytes. The product is formed in 64 bits because a count of
            // 0x10000000 would give 2^32, which wraps to 0 in 32 bits and would pass as an empty
            // array.
            needed = sizeof(UniformVec4ArrayCommand) +
                     (isExternalArray(command) ? sizeof(std::uint64_t)
                                               : static_cast<std::uint64_t>(arrayCount(command)) * 16U);
            // The count is later cast to a signed GLsizei, hence the upper bound.
            return header.size >= needed && arrayCount(command) <= static_cast<std::uint32_t>(INT32_MAX);
        default:
            // Header and location take 8 bytes, so a vec3 needs 8 + 12 = 20 and a float 12.
            needed = 8 + valueBytes(header.opcode);
            break;
    }
    return header.size >= needed;
}

// Tells whether uploading the command would leave the uniform as it is. Both commands must have
// passed wellFormed, as their values are read without further checks.
bool sameValue(const std::uint8_t* applied, const std::uint8_t* command) {
    const std::uint16_t kind = headerOf(command).opcode;
    const int cache = cacheKind(kind);
    if (cache == 0 || cache != cacheKind(headerOf(applied).opcode)) {
        return false;
    }
    // An identity matrix carries no value, so equal kinds already mean equal values.
    if (kind == Op_UniformIdentityMatrix) {
        return true;
    }
    if (kind == Op_UniformVec4Array) {
        const std::uint32_t count = arrayCount(command);
        // The counts are compared first so that memcmp stays within both arrays.
        return count == arrayCount(applied) && std::memcmp(arrayData(applied), arrayData(command),
                                                           static_cast<std::size_t>(count) * 16U) == 0;
    }
    // The comparison is on bytes, not numbers: 0.0 and -0.0 differ and cause an upload. Equal
    // kinds have equal value sizes, so one length serves both commands.
    return std::memcmp(applied + 8, command + 8, valueBytes(kind)) == 0;
}

void transpose(float* m) {
    for (int r = 0; r < 4; ++r) {
        // Starting at r + 1 visits each pair above the diagonal once, for example m[1] with m[4];
        // a full loop would swap every pair back.
        for (int c = r + 1; c < 4; ++c) {
            std::swap(m[4 * r + c], m[4 * c + r]);
        }
    }
}

// Guards the fixed-size commands: it must hold before load<T>, or the read would run past the end
// of a short command.
template <class T>
bool fits(const RenderCommand& header) {
    return header.size >= sizeof(T);
}

GLint asLocation(std::uint32_t location) {
    return static_cast<GLint>(location);
}

}  // namespace

// Needs a current GL context, since the sizes of the attribute and uniform tables are asked from
// GL here.
OpenGLES20Renderer::OpenGLES20Renderer() {
    (void)g_registered;
    for (std::uint32_t i = 0; i < kTextureUnits; ++i) {
        m_units[i].unit = i;
    }
    setExtendedCommandHandler(&OpenGLES20Renderer::executeExtendedCommand);

    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    // The query variable starts at 0 and is clamped, so a query that yields nothing leaves an
    // empty table, and attribute() then turns each index away.
    m_attributes.resize(static_cast<std::size_t>(std::max(attributes, 0)));
    for (std::size_t i = 0; i < m_attributes.size(); ++i) {
        m_attributes[i].index = static_cast<std::uint32_t>(i);
        m_attributes[i].gl_type = GL_FLOAT;
    }
    // Gets the first pointAttributes past its early return.
    m_attributes_dirty = true;

    GLint uniforms = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &uniforms);
    // One slot per vertex uniform vector GL reports. A location past the table still uploads, but
    // without a cached value and without a stored default.
    m_uniform_slots.resize(static_cast<std::size_t>(std::max(uniforms, 0)));
    m_used_slots = 0;
}

OpenGLES20Renderer::~OpenGLES20Renderer() {
    for (const StreamBuffers& buffers : m_stream_ring) {
        // Both names of a pair are generated together, so the first one speaks for the pair.
        if (buffers.names[0] != 0) {
            // The lambda captures a copy of the names and nothing of the renderer, so it can run
            // after this object is gone.
            Resources::instance().runOrQueue([names = std::to_array(buffers.names)] {
                gl().deleteBuffers(static_cast<GLsizei>(names.size()), names.data());
            });
        }
    }
}

// The batch pointer is set just for the length of the base call, and streamed draws outside it do
// nothing. Clearing m_streams_uploaded makes the first streamed draw of this batch upload its
// streams.
void OpenGLES20Renderer::execute(RenderBatch& batch) {
    m_executing = &batch;
    m_streams_uploaded = false;
    OpenGLShaderRenderer::execute(batch);
    m_executing = nullptr;
}

void OpenGLES20Renderer::resetStateCache() {
    OpenGLShaderRenderer::resetStateCache();
    forgetProgrammableState();
}

void OpenGLES20Renderer::resetStateCacheLight() {
    OpenGLShaderRenderer::resetStateCacheLight();
    forgetProgrammableState();
}

// Both resets forget the same: the used flags of the texture units stay.
void OpenGLES20Renderer::forgetProgrammableState() {
    // With program and active unit empty, the next command for either differs from the cache and
    // reaches GL. Texture names count as unknown in the same way until bound again.
    m_program.reset();
    m_active_unit.reset();
    for (TextureUnitState& unit : m_units) {
        unit.texture_valid = false;
    }
    disableAllAttributes();
    clearUniformSlots();
}

// Makes no GL call: the change is noted and pointAttributes sends it. An attribute set again
// before the next draw therefore goes straight to its new layout without a disable in between.
void OpenGLES20Renderer::disableAllAttributes() {
    for (VertexAttributeState& attribute : m_attributes) {
        if (attribute.enabled) {
            attribute.enabled = false;
            attribute.dirty = true;
        }
        m_attributes_dirty = m_attributes_dirty || attribute.dirty;
    }
}

// glVertexAttribPointer ties an attribute to the array buffer bound at the time of the call, so
// enabled attributes have to be pointed again once another buffer is bound.
void OpenGLES20Renderer::markEnabledAttributesDirty() {
    for (VertexAttributeState& attribute : m_attributes) {
        if (attribute.enabled) {
            attribute.dirty = true;
            m_attributes_dirty = true;
        }
    }
}

void OpenGLES20Renderer::applyVertexLayout(bool bufferChanged) {
    // After a streamed draw the attributes point into the middle of the stream buffer.
    if (m_vertex_base != 0) {
        m_vertex_base = 0;
        bufferChanged = true;
    }
    pointAttributes(bufferChanged);
}

// Sends the recorded attribute changes to GL. The vertex buffer must already be bound, because the
// pointers set here refer to whatever is bound at this moment.
void OpenGLES20Renderer::pointAttributes(bool bufferChanged) {
    if (bufferChanged) {
        markEnabledAttributesDirty();
    }
    if (!m_attributes_dirty) {
        return;
    }
    const GLFunctions& gl = glFunctions();
    for (VertexAttributeState& attribute : m_attributes) {
        if (!attribute.dirty) {
            continue;
        }
        if (attribute.enabled) {
            // The record holds, from the low byte up, component count, stride and offset, then the
            // normalise flag in bit 24. For example 0x000C1403 is 3 components, stride 20, offset
            // 12, not normalised.
            const std::uint32_t packed = attribute.packed;
            gl.enableVertexAttribArray(attribute.index);
            const void* const offset = bufferOffset(m_vertex_base + ((packed >> 16) & 0xFFU));
            gl.vertexAttribPointer(attribute.index, static_cast<GLint>(packed & 0xFFU), attribute.gl_type,
                                   (packed >> 24) & 1U ? GL_TRUE : GL_FALSE,
                                   static_cast<GLsizei>((packed >> 8) & 0xFFU), offset);
        } else {
            gl.disableVertexAttribArray(attribute.index);
        }
        attribute.dirty = false;
    }
    m_attributes_dirty = false;
}

// Locations belong to a program, so cached values and stored defaults mean nothing after a switch
// and are dropped, and attributes must be set anew. Selecting the program already in use keeps
// them all.
void OpenGLES20Renderer::useProgram(std::uint32_t program) {
    if (m_program == program) {
        return;
    }
    glFunctions().useProgram(program);
    m_program = program;
    disableAllAttributes();
    clearUniformSlots();
}

void OpenGLES20Renderer::clearUniformSlots() {
    // Slots at or past m_used_slots have not been written since the last clear, so wiping the
    // front part is enough. Code that writes a pointer into a slot has to call touchSlot for this
    // to hold.
    std::fill_n(m_uniform_slots.begin(), std::min<std::size_t>(m_used_slots, m_uniform_slots.size()),
                UniformSlot{});
    m_used_slots = 0;
}

// Null for a location past the table. That includes GL's -1 for "no such uniform", which arrives
// as 0xFFFFFFFF; asLocation turns it back into -1, and GL ignores the upload.
OpenGLES20Renderer::UniformSlot* OpenGLES20Renderer::slotFor(std::uint32_t location) {
    return location < m_uniform_slots.size() ? &m_uniform_slots[location] : nullptr;
}

void OpenGLES20Renderer::touchSlot(std::uint32_t location) {
    m_used_slots = std::max(m_used_slots, location + 1);
}

// Uploads without touching the slot; the caller records the command as applied.
void OpenGLES20Renderer::applyPendingUniform(const std::uint8_t* command) {
    upload(command);
}

// Reads the values without checking lengths, so the command must have passed wellFormed, as it
// does in uniformCommand and, for stored defaults, in storeDefaults.
void OpenGLES20Renderer::upload(const std::uint8_t* command) {
    const GLFunctions& gl = glFunctions();
    const RenderCommand header = headerOf(command);
    const GLint location = asLocation(locationOf(command));
    const auto* const values = reinterpret_cast<const float*>(command + 8);
    switch (header.opcode) {
        case Op_UniformMatrix4:
            // Transposing happens in a copy, so the recorded command stays as it was and can be
            // replayed. It is done here because ES 2.0 accepts nothing but GL_FALSE for the
            // transpose argument.
            std::memcpy(m_matrix, values, sizeof m_matrix);
            if (transposesMatrices()) {
                transpose(m_matrix);
            }
            gl.uniformMatrix4fv(location, 1, GL_FALSE, m_matrix);
            return;
        case Op_UniformIdentityMatrix:
            gl.uniformMatrix4fv(location, 1, GL_FALSE, identityMatrix());
            return;
        case Op_UniformSampler:
        case Op_UniformInt:
            gl.uniform1i(location, load<std::int32_t>(command + 8));
            return;
        case Op_UniformFloat:
            gl.uniform1f(location, load<float>(command + 8));
            return;
        case Op_UniformVec2:
            gl.uniform2fv(location, 1, values);
            return;
        case Op_UniformVec3:
            gl.uniform3fv(location, 1, values);
            return;
        case Op_UniformVec4Alt:
        case Op_UniformVec4:
            gl.uniform4fv(location, 1, values);
            return;
        case Op_UniformVec4Array:
            gl.uniform4fv(location, static_cast<GLsizei>(arrayCount(command)), arrayData(command));
            return;
        default:
            return;
    }
}

void OpenGLES20Renderer::uniformCommand(const std::uint8_t* command) {
    if (!wellFormed(command)) {
        warnOnce(m_warned_size,
                 "OpenGLES20Renderer::execute - WARNING - op %u is too short for its values; skipped",
                 headerOf(command).opcode);
        return;
    }
    const std::uint32_t location = locationOf(command);
    UniformSlot* const slot = slotFor(location);
    if (headerOf(command).opcode == Op_UniformMatrix4) {
        // Matrices are uploaded without a comparison. The slot must still forget its applied
        // command, or a later command equal to the old value would be skipped although the matrix
        // has replaced it.
        if (slot != nullptr) {
            slot->applied = nullptr;
        }
        upload(command);
        return;
    }
    // On a match the slot keeps pointing at the earlier command, which holds the same value.
    if (slot != nullptr && slot->applied != nullptr && sameValue(slot->applied, command)) {
        return;
    }
    upload(command);
    if (slot != nullptr) {
        slot->applied = command;
        touchSlot(location);
    }
}

// Consumes the commands after Op_BeginUniformDefaults up to and including the end marker, or to
// the end of the range. It moves the caller's position, so these commands are not executed as
// ordinary uploads; they wait in their slots for Op_ApplyUniformDefault.
void OpenGLES20Renderer::storeDefaults(RenderCommandIterator& position, const RenderCommandIterator& end) {
    while (position.offset != end.offset) {
        const std::uint32_t remaining = end.offset - position.offset;
        if (remaining < sizeof(RenderCommand)) {
            return;
        }
        const RenderCommand header = position.header();
        // A broken header stays where it is, for the executor to report.
        if (header.size < sizeof(RenderCommand) || header.size > remaining) {
            return;
        }
        const std::uint8_t* const command = position.bytes();
        // Moving on before the checks lets the loop pass over an unsuitable command, and also
        // leaves the position behind the end marker on return.
        position.offset += header.size;
        if (header.opcode == Op_EndUniformDefaults) {
            return;
        }
        if (!isUniformCommand(header.opcode) || !wellFormed(command)) {
            warnOnce(
                m_warned_default,
                "OpenGLES20Renderer::execute - WARNING - op %u in a list of uniform defaults is not a whole "
                "uniform command; skipped",
                header.opcode);
            continue;
        }
        const std::uint32_t location = locationOf(command);
        if (UniformSlot* const slot = slotFor(location)) {
            // A later default for the same location replaces the earlier one. The applied value is
            // left alone, since nothing has gone to GL yet.
            slot->stored = command;
            touchSlot(location);
        } else {
            warnOnce(m_warned_default,
                     "OpenGLES20Renderer::execute - WARNING - uniform location %u has no slot to keep a "
                     "default in; "
                     "skipped",
                     location);
        }
    }
}

// The command names just a location and a built-in; the value comes from the transform block at
// the moment of execution. It is uploaded without comparison, as the same command can stand for
// different values over time.
void OpenGLES20Renderer::setBuiltinUniform(const std::uint8_t* command) {
    const auto builtin = load<SetBuiltinUniformCommand>(command);
    if (builtin.builtin >= kBuiltinUniformCount) {
        return;
    }
    // The value in force at the location is no longer one a cached command holds.
    if (UniformSlot* const slot = slotFor(builtin.location)) {
        slot->applied = nullptr;
    }
    const GLFunctions& gl = glFunctions();
    const TransformBlock& block = transformBlock();
    const GLint location = asLocation(builtin.location);
    switch (builtin.builtin) {
        case BuiltinUniform_Projection:
            gl.uniformMatrix4fv(location, 1, GL_FALSE, block.projection);
            return;
        case BuiltinUniform_InverseProjection:
            gl.uniformMatrix4fv(location, 1, GL_FALSE, block.inverse_projection);
            return;
        case BuiltinUniform_Camera:
            gl.uniformMatrix4fv(location, 1, GL_FALSE, block.view);
            return;
        case BuiltinUniform_ViewProjection:
            gl.uniformMatrix4fv(location, 1, GL_FALSE, block.view_projection);
            return;
        case BuiltinUniform_CameraForward:
            gl.uniform3fv(location, 1, block.forward);
            return;
        case BuiltinUniform_CameraUp:
            gl.uniform3fv(location, 1, block.up);
            return;
        case BuiltinUniform_CameraSide:
            gl.uniform3fv(location, 1, block.side);
            return;
        case BuiltinUniform_CameraWorldPosition:
            gl.uniform3fv(location, 1, block.position);
            return;
        case BuiltinUniform_ViewportSize: {
            // Sent as two integers, so the shader has to declare this uniform as ivec2; GL rejects
            // an integer upload to a vec2.
            const GLint size[2] = {block.viewport_width, block.viewport_height};
            gl.uniform2iv(location, 1, size);
            return;
        }
        case BuiltinUniform_PixelsToWorldUnitsRatio:
            gl.uniform2fv(location, 1, block.pixels_to_world_units_ratio);
            return;
        default:
            gl.uniform2fv(location, 1, block.world_units_to_pixels_ratio);
            return;
    }
}

// The unit must be below kTextureUnits, because activeUnit later uses it as an index;
// executeCommand checks this. An empty m_active_unit equals no unit, so the first selection after
// a reset always reaches GL.
void OpenGLES20Renderer::selectTextureUnit(std::uint32_t unit) {
    if (m_active_unit == unit) {
        return;
    }
    glFunctions().activeTexture(GL_TEXTURE0 + unit);
    m_active_unit = unit;
}

OpenGLES20Renderer::TextureUnitState& OpenGLES20Renderer::activeUnit() {
    // A texture command before any unit was selected goes to unit 0, made known to GL.
    if (!m_active_unit) {
        selectTextureUnit(0);
    }
    return m_units[*m_active_unit];
}

OpenGLES20Renderer::VertexAttributeState* OpenGLES20Renderer::attribute(std::uint32_t index) {
    if (index < m_attributes.size()) {
        return &m_attributes[index];
    }
    warnOnce(m_warned_attribute,
             "OpenGLES20Renderer::execute - WARNING - vertex attribute %u is beyond what GL offers; skipped",
             index);
    return nullptr;
}

void OpenGLES20Renderer::setVertexAttribute(std::uint32_t index, std::uint32_t packed) {
    VertexAttributeState* const state = attribute(index);
    if (state == nullptr) {
        return;
    }
    // The command keeps the type in bits 24-30 and the normalise flag in bit 31; the record moves
    // the flag to bit 24 and the type to gl_type. So 0x81101404 gives type 1, GL_UNSIGNED_BYTE,
    // and record 0x01101404: 4 components, stride 20, offset 16, normalised.
    const std::uint32_t typeIndex = (packed >> 24) & 0x7FU;
    const GLenum type = typeIndex < std::size(kAttributeTypes) ? kAttributeTypes[typeIndex] : GL_FLOAT;
    // Stride and offset are bytes 0-255: a stride of 128 or more is a stride, not a negative number.
    const std::uint32_t record = (packed & 0x00FFFFFFU) | ((packed >> 31) << 24);
    // The enabled test matters: after a program switch the old layout is still recorded, and
    // setting the same one again must turn the attribute back on.
    if (state->enabled && state->packed == record && state->gl_type == type) {
        return;
    }
    state->packed = record;
    state->gl_type = type;
    state->enabled = true;
    state->dirty = true;
    m_attributes_dirty = true;
}

void OpenGLES20Renderer::disableVertexAttribute(std::uint32_t index) {
    VertexAttributeState* const state = attribute(index);
    if (state != nullptr && state->enabled) {
        state->enabled = false;
        state->dirty = true;
        m_attributes_dirty = true;
    }
}

// Copies both streams of the running batch into GL buffers at the first streamed draw and gives
// later draws of the batch the same answer.
bool OpenGLES20Renderer::uploadStreams() {
    if (m_streams_uploaded) {
        return m_streams_valid;
    }
    // Set before the work, so a failure is remembered as well and not tried again for each draw.
    m_streams_uploaded = true;
    m_streams_valid = false;
    if (m_executing == nullptr) {
        return false;
    }
    const GLFunctions& gl = glFunctions();
    // Each upload moves one step round the ring, so a pair is not written again until the other
    // pairs have had their turn. Draws of the preceding batches may still be reading those.
    StreamBuffers& buffers = m_stream_ring[m_next_stream];
    m_next_stream = (m_next_stream + 1) % kStreamRing;
    if (buffers.names[0] == 0) {
        gl.genBuffers(2, buffers.names);
    }
    constexpr RenderBatch::Stream kStreams[] = {RenderBatch::Stream::Vertices, RenderBatch::Stream::Indices};
    for (const RenderBatch::Stream stream : kStreams) {
        const std::uint32_t size = m_executing->streamSize(stream);
        // Without both vertices and indices there is nothing to draw, so one empty stream makes
        // the whole upload invalid.
        if (size == 0) {
            return false;
        }
        // The enum value doubles as the index into names and capacities. drawStreamed takes
        // names[0] for vertices and names[1] for indices, so the enumerators must keep the values
        // 0 and 1.
        const auto index = static_cast<std::size_t>(stream);
        GLenum target = GL_ELEMENT_ARRAY_BUFFER;
        if (stream == RenderBatch::Stream::Vertices) {
            (void)bindArrayBuffer(buffers.names[index]);
            target = GL_ARRAY_BUFFER;
        } else {
            bindElementArrayBuffer(buffers.names[index]);
        }
        // Buffers grow but do not shrink. New storage loses the old contents, which is harmless
        // because the whole stream is written right after.
        if (buffers.capacities[index] < size) {
            std::uint32_t capacity = std::max<std::uint32_t>(buffers.capacities[index], kInitialStreamBytes);
            while (capacity < size) {
                // Past half the 32-bit range doubling would wrap, so the exact size is taken; that
                // also ends the loop.
                capacity = capacity > UINT32_MAX / 2 ? size : capacity * 2;
            }
            gl.bufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
            buffers.capacities[index] = capacity;
        }
        gl.bufferSubData(target, 0, static_cast<GLsizeiptr>(size), m_executing->streamData(stream));
    }
    m_streams = &buffers;
    m_streams_valid = true;
    return true;
}

// Draws one range of the batch's streams. The ranges are checked before the upload, so a rejected
// draw makes no GL call here.
void OpenGLES20Renderer::drawStreamed(const std::uint8_t* command) {
    const auto draw = load<DrawStreamedCommand>(command);
    GLenum mode = 0;
    if (!glPrimitive(draw.primitive, mode) || m_executing == nullptr) {
        return;
    }
    // The ends are summed in 64 bits so that a large offset plus a large length cannot wrap into
    // range. Indices are 16-bit: offset 12 with 6 indices ends at byte 24.
    const std::uint64_t vertexEnd = static_cast<std::uint64_t>(draw.vertex_offset) + draw.vertex_bytes;
    const std::uint64_t indexEnd =
        static_cast<std::uint64_t>(draw.index_offset) + static_cast<std::uint64_t>(draw.index_count) * 2U;
    if (vertexEnd > m_executing->streamSize(RenderBatch::Stream::Vertices) ||
        indexEnd > m_executing->streamSize(RenderBatch::Stream::Indices) || draw.index_offset % 2 != 0 ||
        draw.index_count > static_cast<std::uint32_t>(INT32_MAX)) {
        warnOnce(m_warned_stream,
                 "OpenGLES20Renderer::execute - WARNING - a streamed draw at vertex byte %u names bytes "
                 "outside the batch's streams; skipped",
                 draw.vertex_offset);
        return;
    }
    // The empty draw is tested first, so it does not cause an upload by itself.
    if (draw.index_count == 0 || !uploadStreams()) {
        return;
    }
    const GLFunctions& gl = glFunctions();
    // Every enabled attribute is pointed again: the vertices start somewhere else in the stream.
    (void)bindArrayBuffer(m_streams->names[0]);
    // Index 0 has to mean the first vertex of this draw, and ES 2.0 has no base-vertex argument,
    // so the attribute pointers are moved instead: with a base of 4096, an attribute at offset 12
    // is read from byte 4108.
    m_vertex_base = draw.vertex_offset;
    pointAttributes(true);
    bindElementArrayBuffer(m_streams->names[1]);
    gl.drawElements(mode, static_cast<GLsizei>(draw.index_count), GL_UNSIGNED_SHORT,
                    bufferOffset(draw.index_offset));
}

// Prints the first time a given flag is passed. The two messages in storeDefaults share one flag,
// so whichever comes first silences the other. The format must take exactly one unsigned 32-bit
// value.
void OpenGLES20Renderer::warnOnce(bool& warned, const char* format, std::uint32_t value) const {
    if (!warned) {
        warned = true;
        // The formats are the callers' own literals.
        dbg::print(format, value);
    }
}

void OpenGLES20Renderer::executeExtendedCommand(OpenGLShaderRenderer& renderer, const RenderCommand* command,
                                                RenderCommandIterator& position,
                                                const RenderCommandIterator& end) {
    // The downcast holds because the constructor installs this handler on its own object.
    static_cast<OpenGLES20Renderer&>(renderer).executeCommand(reinterpret_cast<const std::uint8_t*>(command),
                                                              position, end);
}

void OpenGLES20Renderer::executeCommand(const std::uint8_t* command, RenderCommandIterator& position,
                                        const RenderCommandIterator& end) {
    // Fixed-size commands are tested with fits before they are read, and one that is too short is
    // ignored.
    const RenderCommand header = headerOf(command);
    const GLFunctions& gl = glFunctions();
    switch (header.opcode) {
        case Op_SetBuiltinUniform:
            if (fits<SetBuiltinUniformCommand>(header)) {
                setBuiltinUniform(command);
            }
            return;
        case Op_SelectTextureUnit: {
            if (!fits<SelectTextureUnitCommand>(header)) {
                return;
            }
            const std::uint32_t unit = load<SelectTextureUnitCommand>(command).unit;
            if (unit >= kTextureUnits) {
                warnOnce(m_warned_unit,
                         "OpenGLES20Renderer::execute - WARNING - texture unit %u is beyond 7; skipped",
                         unit);
                return;
            }
            selectTextureUnit(unit);
            return;
        }
        case Op_BindUnitTexture: {
            if (!fits<BindUnitTextureCommand>(header)) {
                return;
            }
            const std::uint32_t texture = load<BindUnitTextureCommand>(command).texture;
            TextureUnitState& unit = activeUnit();
            // Binds are cached per unit, so the same texture on two units is bound once on each.
            if (!unit.texture_valid || unit.texture != texture) {
                gl.bindTexture(GL_TEXTURE_2D, texture);
                unit.texture_valid = true;
                unit.texture = texture;
            }
            unit.used = true;
            return;
        }
        case Op_UnbindUnitTexture: {
            TextureUnitState& unit = activeUnit();
            // A unit without a texture command since its last unbind is left alone. The used flag
            // survives a cache reset, so a texture bound before the reset is still unbound here.
            if (!unit.used) {
                return;
            }
            if (!unit.texture_valid || unit.texture != 0) {
                gl.bindTexture(GL_TEXTURE_2D, 0);
                unit.texture_valid = true;
                unit.texture = 0;
            }
            unit.used = false;
            return;
        }
        case Op_BeginUniformDefaults:
            storeDefaults(position, end);
            return;
        case Op_ApplyUniformDefault: {
            if (!fits<ApplyUniformDefaultCommand>(header)) {
                return;
            }
            const std::uint32_t location = locationOf(command);
            UniformSlot* const slot = slotFor(location);
            // Pointers are compared, not values: the default counts as in force if it was the last
            // command applied at this location. A matrix or built-in upload in between clears the
            // applied pointer, so the default is then sent again.
            if (slot != nullptr && slot->stored != nullptr && slot->stored != slot->applied) {
                applyPendingUniform(slot->stored);
                slot->applied = slot->stored;
                touchSlot(location);
            }
            return;
        }
        case Op_UniformMatrix4:
        case Op_UniformIdentityMatrix:
        case Op_UniformSampler:
        case Op_UniformInt:
        case Op_UniformFloat:
        case Op_UniformVec2:
        case Op_UniformVec3:
        case Op_UniformVec4Alt:
        case Op_UniformVec4Array:
        case Op_UniformVec4:
            // No fits test is needed here, since uniformCommand checks the length against the
            // opcode itself and warns when it is short.
            uniformCommand(command);
            return;
        case Op_SetVertexAttribute:
            if (fits<SetVertexAttributeCommand>(header)) {
                const auto set = load<SetVertexAttributeCommand>(command);
                setVertexAttribute(set.index, set.packed);
            }
            return;
        case Op_DisableVertexAttribute:
            if (fits<DisableVertexAttributeCommand>(header)) {
                disableVertexAttribute(load<DisableVertexAttributeCommand>(command).index);
            }
            return;
        case Op_UseProgram:
            if (fits<UseProgramCommand>(header)) {
                useProgram(load<UseProgramCommand>(command).program);
            }
            return;
        case Op_DrawStreamed:
            if (fits<DrawStreamedCommand>(header)) {
                drawStreamed(command);
            }
            return;
        default:
            // The fixed-function renderer's commands and unknown opcodes mean nothing here.
            return;
    }
}

}  // namespace engine::renderer
