#pragma once
// The vertex format flags of IDevice::createVertexBuffer. A vertex holds the parts whose flags are set,
// in this order, each right after the one before: position (f32 x 3), 4 bytes that nobody reads,
// normal (f32 x 3), colour (u8 x 4), texture coordinate (f32 x 2, (0, 0) at the picture's bottom left).

#include <cstdint>

namespace PyroParticles::PyroGraphics {

inline constexpr std::uint32_t kVertexPosition = 0x1;
inline constexpr std::uint32_t kVertexReserved = 0x4;
inline constexpr std::uint32_t kVertexColor = 0x8;
inline constexpr std::uint32_t kVertexNormal = 0x10;
inline constexpr std::uint32_t kVertexTexCoord = 0x10000;

// Bytes a vertex of the format takes.
[[nodiscard]] constexpr std::uint32_t vertexStride(std::uint32_t flags) {
    std::uint32_t stride = 0;
    stride += (flags & kVertexPosition) != 0 ? 12 : 0;
    stride += (flags & kVertexReserved) != 0 ? 4 : 0;
    stride += (flags & kVertexNormal) != 0 ? 12 : 0;
    stride += (flags & kVertexColor) != 0 ? 4 : 0;
    stride += (flags & kVertexTexCoord) != 0 ? 8 : 0;
    return stride;
}

}  // namespace PyroParticles::PyroGraphics
