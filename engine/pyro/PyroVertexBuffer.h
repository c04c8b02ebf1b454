#pragma once
// The vertex buffer the particle kit fills: a window onto the library's vertex memory, which one
// drawing pass fills and the renderer then uploads whole. A write that would run past the memory is
// refused whole, so the kit can never write beyond it.

#include <cstdint>
#include <vector>

#include "os/particles/graphics/IVertexBuffer2.h"

namespace engine::pyro {

class PyroVertexBuffer final : public PyroParticles::PyroGraphics::IVertexBuffer2 {
public:
    // Neither is owned: the library that owns them outlives the kit's buffer.
    PyroVertexBuffer(std::vector<std::uint8_t>* memory, std::uint32_t* bytesWritten);
    ~PyroVertexBuffer() override;

    // Copies the bytes to `offset` of the memory and counts them; -1, with a warning, for a range that
    // does not fit.
    int write(const void* source, std::uint32_t offset, std::uint32_t size) override;

private:
    std::vector<std::uint8_t>* m_memory;
    std::uint32_t* m_bytes_written;
};

}  // namespace engine::pyro
