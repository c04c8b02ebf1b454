#pragma once
// What the shared commands' index tables (RenderCommands.h) mean in GL, and the helpers every
// executor of the stream uses to read it. The enum values are the same in OpenGL ES 1.1 and 2.0, so
// the tables spell them as numbers and need no GL header; each executor checks them against its own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/renderer/RenderCommandIterator.h"
#include "engine/renderer/RenderCommands.h"

namespace engine::renderer::glcommands {

// DEPTH_TEST, BLEND, SCISSOR_TEST, CULL_FACE.
inline constexpr std::uint32_t kCapabilities[4] = {0x0B71, 0x0BE2, 0x0C11, 0x0B44};
// NEVER, LESS, GREATER, LEQUAL, GEQUAL, EQUAL, NOTEQUAL, ALWAYS.
inline constexpr std::uint32_t kDepthFunctions[kDepthFunctionCount] = {0x0200, 0x0201, 0x0204, 0x0203,
                                                                       0x0206, 0x0202, 0x0205, 0x0207};
// ZERO, ONE, SRC_COLOR, ONE_MINUS_SRC_COLOR, DST_COLOR, ONE_MINUS_DST_COLOR, SRC_ALPHA,
// ONE_MINUS_SRC_ALPHA, DST_ALPHA, ONE_MINUS_DST_ALPHA.
inline constexpr std::uint32_t kBlendFactors[kBlendFactorCount] = {0,      1,      0x0300, 0x0301, 0x0306,
                                                                   0x0307, 0x0302, 0x0303, 0x0304, 0x0305};
// FRONT, BACK, FRONT_AND_BACK.
inline constexpr std::uint32_t kFaces[kFaceCount] = {0x0404, 0x0405, 0x0408};
// LINE_STRIP, LINE_LOOP, LINES, TRIANGLE_STRIP, TRIANGLE_FAN, TRIANGLES, POINTS.
inline constexpr std::uint32_t kPrimitives[kPrimitiveCount] = {3, 2, 1, 5, 6, 4, 0};
// (minification, magnification) from NEAREST (0x2600), LINEAR (0x2601) and the mipmap filters
// NEAREST_MIPMAP_NEAREST (0x2700), LINEAR_MIPMAP_NEAREST, NEAREST_MIPMAP_LINEAR, LINEAR_MIPMAP_LINEAR.
inline constexpr std::uint32_t kFilters[kTextureFilterCount][2] = {
    {0x2600, 0x2600}, {0x2601, 0x2601}, {0x2700, 0x2600},
    {0x2701, 0x2601}, {0x2702, 0x2600}, {0x2703, 0x2601},
};
// CLAMP_TO_EDGE, REPEAT.
inline constexpr std::uint32_t kWrapModes[2] = {0x812F, 0x2901};
inline constexpr std::uint32_t kUnsignedByte = 0x1401;
inline constexpr std::uint32_t kUnsignedShort = 0x1403;
inline constexpr std::uint32_t kUnsignedInt = 0x1405;
// FRAMEBUFFER (FRAMEBUFFER_OES in ES 1.1), ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER.
inline constexpr std::uint32_t kFramebuffer = 0x8D40;
inline constexpr std::uint32_t kArrayBuffer = 0x8892;
inline constexpr std::uint32_t kElementArrayBuffer = 0x8893;
// COLOR_BUFFER_BIT, DEPTH_BUFFER_BIT, STENCIL_BUFFER_BIT.
inline constexpr std::uint32_t kColorBufferBit = 0x4000;
inline constexpr std::uint32_t kDepthBufferBit = 0x0100;
inline constexpr std::uint32_t kStencilBufferBit = 0x0400;
// TEXTURE_2D and its parameters TEXTURE_WRAP_S, TEXTURE_WRAP_T, TEXTURE_MIN_FILTER, TEXTURE_MAG_FILTER.
inline constexpr std::uint32_t kTexture2D = 0x0DE1;
inline constexpr std::uint32_t kTextureWrapS = 0x2802;
inline constexpr std::uint32_t kTextureWrapT = 0x2803;
inline constexpr std::uint32_t kTextureMinFilter = 0x2801;
inline constexpr std::uint32_t kTextureMagFilter = 0x2800;

// The index type of op 20's index size; 0 when the size has none.
[[nodiscard]] constexpr std::uint32_t indexType(std::uint32_t size) {
    switch (size) {
        case 1:
            return kUnsignedByte;
        case 2:
            return kUnsignedShort;
        case 4:
            return kUnsignedInt;
        default:
            return 0;
    }
}

inline void transposeInPlace(float* m) {
    for (int r = 0; r < 4; ++r) {
        for (int c = r + 1; c < 4; ++c) {
            std::swap(m[4 * r + c], m[4 * c + r]);
        }
    }
}

// A command shorter than its opcode's record is skipped rather than read past its end.
template <class T>
[[nodiscard]] bool fits(const RenderCommand& header) {
    return header.size >= sizeof(T);
}

// The text of a label command (ops 23, 25); null when the command holds no zero byte to end it.
[[nodiscard]] inline const char* labelText(const RenderCommand& header, const RenderCommandIterator& at) {
    const std::size_t length = header.size - sizeof(RenderCommand);
    const std::uint8_t* const text = at.bytes() + sizeof(RenderCommand);
    return std::memchr(text, 0, length) != nullptr ? reinterpret_cast<const char*>(text) : nullptr;
}

// The header of the command at `at`, when it is whole: at least a header long and inside the
// `remaining` bytes of the stream.
[[nodiscard]] inline bool readHeader(const RenderCommandIterator& at, std::uint32_t remaining,
                                     RenderCommand& header) {
    header = remaining >= sizeof(RenderCommand) ? at.header() : RenderCommand{0, 0};
    return header.size >= sizeof(RenderCommand) && header.size <= remaining;
}

}  // namespace engine::renderer::glcommands
