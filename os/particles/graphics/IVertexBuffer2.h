#pragma once
// A device's vertex buffer as the kit fills it: bytes written at a byte offset.

#include <cstdint>

namespace PyroParticles::PyroGraphics {

class IVertexBuffer2 {
public:
    IVertexBuffer2() = default;
    IVertexBuffer2(const IVertexBuffer2&) = delete;
    IVertexBuffer2& operator=(const IVertexBuffer2&) = delete;
    virtual ~IVertexBuffer2();

    // Copies `size` bytes of `source` to byte `offset` of the buffer; 0 when written. A write that would
    // not fit is refused whole.
    virtual int write(const void* source, std::uint32_t offset, std::uint32_t size) = 0;
};

}  // namespace PyroParticles::PyroGraphics
