#include "engine/pyro/PyroVertexBuffer.h"

#include <cstring>

#include "engine/core/dbg/Print.h"

namespace engine::pyro {

PyroVertexBuffer::PyroVertexBuffer(std::vector<std::uint8_t>* memory, std::uint32_t* bytesWritten)
    : m_memory(memory), m_bytes_written(bytesWritten) {}

PyroVertexBuffer::~PyroVertexBuffer() = default;

int PyroVertexBuffer::write(const void* source, std::uint32_t offset, std::uint32_t size) {
    const std::uint64_t end = std::uint64_t{offset} + size;
    if (end > m_memory->size()) {
        dbg::print(
            "PyroVertexBuffer::write - WARNING - %u bytes at byte %u run past the %zu bytes of vertex "
            "memory; refused",
            size, offset, m_memory->size());
        return -1;
    }
    if (size > 0) {
        std::memcpy(m_memory->data() + offset, source, size);
    }
    *m_bytes_written += size;
    return 0;
}

}  // namespace engine::pyro
