/*
 * Records the vec4 array uniform, the command here whose size varies, either with its floats
 * inline or with their address. Both forms reserve space and fill the fixed fields through one
 * helper, then write their payload right after them.
 */
#include "engine/renderer/OpenGLES20Commands.h"

#include <cstring>

#include "engine/renderer/RenderBatch.h"

namespace engine::renderer {

namespace {

constexpr std::size_t kVec4Bytes = 4 * sizeof(float);

// Opcode and size go to reserve; only the three fields after the header are written here. Null
// means the batch refused, and nothing is written.
std::uint8_t* reserveVec4Array(RenderBatch& batch, std::uint32_t location, std::uint32_t count,
                               std::uint32_t external, std::size_t size) {
    std::uint8_t* const at = batch.reserve(Op_UniformVec4Array, size);
    if (at != nullptr) {
        std::memcpy(at + offsetof(UniformVec4ArrayCommand, location), &location, sizeof location);
        std::memcpy(at + offsetof(UniformVec4ArrayCommand, count), &count, sizeof count);
        std::memcpy(at + offsetof(UniformVec4ArrayCommand, external), &external, sizeof external);
    }
    return at;
}

}  // namespace

bool appendUniformVec4Array(RenderBatch& batch, std::uint32_t location, const float* values,
                            std::uint32_t count) {
    const std::size_t bytes = static_cast<std::size_t>(count) * kVec4Bytes;
    // Three vec4 take 48 bytes, 64 with the fixed part. This test covers the floats alone; the
    // full size is left to reserve.
    if (bytes > RenderBatch::kMaxCommandSize) {
        return false;
    }
    std::uint8_t* const at =
        reserveVec4Array(batch, location, count, 0, sizeof(UniformVec4ArrayCommand) + bytes);
    if (at == nullptr) {
        return false;
    }
    // With a count of 0 `values` is not read.
    if (bytes != 0) {
        std::memcpy(at + sizeof(UniformVec4ArrayCommand), values, bytes);
    }
    return true;
}

bool appendUniformVec4ArrayReference(RenderBatch& batch, std::uint32_t location, const float* values,
                                     std::uint32_t count) {
    std::uint8_t* const at =
        reserveVec4Array(batch, location, count, 1, sizeof(UniformVec4ArrayCommand) + sizeof(std::uint64_t));
    if (at == nullptr) {
        return false;
    }
    // Widening to 64 bits keeps the command at 24 bytes on 32-bit targets too.
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(values));
    std::memcpy(at + sizeof(UniformVec4ArrayCommand), &address, sizeof address);
    return true;
}

}  // namespace engine::renderer
