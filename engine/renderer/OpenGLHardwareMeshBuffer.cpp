/*
 * Keeps one GL buffer's store in step with m_capacity, and turns binds and draws into batch
 * commands. An upload decides from the capacity, the size and the flags whether to keep the store,
 * replace it or refuse the write, and only then touches GL. m_buffer_name and m_capacity are the
 * shared state: a name of 0 makes uploads do nothing, and a capacity of 0 makes the next non-empty
 * upload allocate. After a lost context the order is dropGLObject, createGLObject, then a fresh
 * upload.
 */
#include "engine/renderer/OpenGLHardwareMeshBuffer.h"

#include <algorithm>

#include <GLES2/gl2.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/GLFunctions.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::OpenGLHardwareMeshBuffer, engine::HardwareMeshBuffer,
              "engine::OpenGLHardwareMeshBuffer")

namespace engine {

unsigned int OpenGLHardwareMeshBuffer::usageForES11(int usage) {
    return usage == Usage_Static ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
}

unsigned int OpenGLHardwareMeshBuffer::usageForES20(int usage) {
    switch (usage) {
        case Usage_Static:
            return GL_STATIC_DRAW;
        case Usage_Stream:
            return GL_STREAM_DRAW;
        default:
            return GL_DYNAMIC_DRAW;
    }
}

OpenGLHardwareMeshBuffer::OpenGLHardwareMeshBuffer(ResourceLoader* loader, UsageTranslator translator)
    : HardwareMeshBuffer(loader), m_usage_translator(translator) {
    createGLObject();
}

// The task captures the name by value because it may run after this object is gone.
OpenGLHardwareMeshBuffer::~OpenGLHardwareMeshBuffer() {
    if (m_buffer_name != 0) {
        Resources::instance().runOrQueue([name = m_buffer_name] { renderer::gl().deleteBuffers(1, &name); });
    }
}

// Deletes at once rather than through the queue, so the context must still be current. Zeroing the
// name keeps the destructor from deleting it a second time.
void OpenGLHardwareMeshBuffer::dropGLObject() {
    if (m_buffer_name != 0) {
        renderer::gl().deleteBuffers(1, &m_buffer_name);
        m_buffer_name = 0;
    }
    m_capacity = 0;
}

// Overwrites the name without deleting an old one, so call it only on a new buffer or after
// dropGLObject.
void OpenGLHardwareMeshBuffer::createGLObject() {
    GLuint name = 0;
    renderer::gl().genBuffers(1, &name);
    m_buffer_name = name;
    m_capacity = 0;
}

void OpenGLHardwareMeshBuffer::upload(const void* data, std::uint32_t size, int usage, int kind,
                                      std::uint32_t offset, bool discard, bool exactSize) {
    // Without a GL object (a lost context not yet resumed) there is nothing to write into.
    if (size == 0 || m_buffer_name == 0) {
        return;
    }
    // Summed in 64 bits: offset 4294967290 plus size 10 would wrap to 4 in 32 bits and pass the
    // range check below.
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
    // With a capacity of 100, 40 bytes at offset 80 end at 120: without discard or exactSize they
    // are refused, with discard the store is replaced by one of 120 bytes. An exact upload of 40
    // bytes at offset 0 cuts the store to 40.
    const bool reallocate = m_capacity < size || discard || (exactSize && m_capacity != size);
    if (end > UINT32_MAX || (!reallocate && end > m_capacity)) {
        dbg::print(
            "OpenGLHardwareMeshBuffer::upload - WARNING - %u bytes at byte %u run past the %u bytes of "
            "buffer %u; "
            "refused",
            size, offset, m_capacity, m_buffer_name);
        return;
    }
    const renderer::GLFunctions& gl = renderer::gl();
    const GLenum target = kind == Kind_Index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    gl.bindBuffer(target, m_buffer_name);
    if (reallocate) {
        const std::uint64_t wanted = exactSize ? size : std::max(m_capacity, size);
        m_capacity = static_cast<std::uint32_t>(std::max(wanted, end));
        // The null pointer only reserves the store. Its old contents are lost, and bytes outside
        // the range written next stay undefined.
        gl.bufferData(target, static_cast<GLsizeiptr>(m_capacity), nullptr, m_usage_translator(usage));
    }
    // Null data is allowed: it reserves room when the store is replaced, and otherwise writes
    // nothing.
    if (data != nullptr) {
        gl.bufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
    }
}

// The command carries the name held at recording time, so a later dropGLObject or createGLObject
// does not change it.
void OpenGLHardwareMeshBuffer::bindAsVertexBuffer(renderer::RenderBatch& batch,
                                                  const VertexDescription& /*description*/) {
    renderer::BindVertexBufferCommand command;
    command.buffer = m_buffer_name;
    (void)batch.push(command);
}

void OpenGLHardwareMeshBuffer::bindAsIndexBuffer(renderer::RenderBatch& batch) {
    renderer::BindIndexBufferCommand command;
    command.buffer = m_buffer_name;
    (void)batch.push(command);
}

void OpenGLHardwareMeshBuffer::drawArrays(renderer::RenderBatch& batch, std::uint32_t primitive,
                                          std::int32_t first, std::int32_t count) {
    renderer::DrawArraysCommand command;
    command.primitive = primitive;
    command.first = first;
    command.count = count;
    (void)batch.push(command);
}

void OpenGLHardwareMeshBuffer::drawIndexed(renderer::RenderBatch& batch, std::uint32_t primitive,
                                           std::uint32_t indexCount, std::uint8_t indexSize,
                                           std::uint32_t offset) {
    renderer::DrawElementsCommand command;
    command.count = indexCount;
    command.offset = offset;
    // The primitive and the index size share one field of the command.
    command.packed = renderer::DrawElementsCommand::pack(primitive, indexSize);
    (void)batch.push(command);
}

}  // namespace engine
