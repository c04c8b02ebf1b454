#pragma once
// The buffer one frame's render commands are recorded into (RenderCommands.h) and that the renderer
// executes, from byte 0 to the write offset.
//
// Storage starts at 16384 zero bytes and doubles whenever a command would not fit, as often as it
// takes. It keeps its length from frame to frame; only the reclaim rule of reset shrinks it: when 60
// resets in a row find the batch under-used (capacity above 32768, at least 16384 bytes to spare and
// more than twice what was written), the storage is replaced by the smallest 32768 + k x 2048 bytes
// that hold the last frame. The engine resets twice a frame (before recording and after presenting),
// so that takes 30 under-used frames.
//
// Beside the commands the batch holds the side data of streamed draws (op 57, OpenGLES20Commands.h):
// vertices and 16-bit indices that the commands name by byte offset, so that the data lives exactly
// as long as the commands that read it. Both streams are emptied by every reset and keep their
// storage; 60 resets in a row that find a stream above 64 KiB and at most half used give the excess
// back.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/renderer/RenderCommands.h"

namespace engine::renderer {

// What the last execution did, kept by the executors that count it.
struct RenderBatchStatistics {
    std::uint32_t draw_calls = 0;
    std::uint32_t bytes_used = 0;
    std::uint32_t capacity = 0;
};

class RenderBatch {
public:
    static constexpr std::uint32_t kInitialCapacity = 16384;
    static constexpr std::uint32_t kReclaimFloor = 32768;
    static constexpr std::uint32_t kReclaimStep = 2048;
    static constexpr std::uint32_t kReclaimSlack = 16384;
    static constexpr std::uint32_t kReclaimResets = 60;
    // The header's size field is 16 bits.
    static constexpr std::size_t kMaxCommandSize = 0xFFFC;

    RenderBatch();
    RenderBatch(const RenderBatch&) = delete;
    RenderBatch& operator=(const RenderBatch&) = delete;
    virtual ~RenderBatch();

    // Appends a copy of a fixed-size command; the address of the copy, valid until the next append.
    // A command whose header does not give its own opcode's record size is refused (null).
    template <FixedSizeCommand Command>
    Command* push(const Command& command) {
        if (command.header.size != sizeof(Command)) {
            refuse(command.header.opcode, command.header.size, sizeof(Command));
            return nullptr;
        }
        std::uint8_t* const at = allocate(sizeof(Command));
        if (at == nullptr) {
            return nullptr;
        }
        std::memcpy(at, &command, sizeof(Command));
        return reinterpret_cast<Command*>(at);
    }

    // Reserves a command of `size` bytes (header included) and writes its header; the caller fills the
    // payload in place. The size is rounded up to a multiple of 4 and must fit the header: a size
    // below 4 or above kMaxCommandSize is refused (null). The new bytes are zero.
    std::uint8_t* reserve(std::uint16_t opcode, std::size_t size);

    // Ops 23 and 25: the label and its zero byte after the header. A label too long for the header is
    // refused (null).
    std::uint8_t* pushLabel(std::uint16_t opcode, std::string_view label);

    // Called at the start of each frame's rendering and after presenting; see the reclaim rule above.
    void reset();

    // The recorded stream: bytes 0 to writeOffset().
    [[nodiscard]] const std::uint8_t* data() const { return m_storage.data(); }
    [[nodiscard]] std::uint32_t writeOffset() const { return m_write_offset; }
    [[nodiscard]] std::uint32_t capacity() const { return m_capacity; }
    [[nodiscard]] bool empty() const { return m_write_offset == 0; }
    [[nodiscard]] std::uint32_t underUseCount() const { return m_under_use_count; }

    enum class Stream : std::uint8_t { Vertices = 0, Indices = 1 };
    static constexpr std::uint32_t kStreamReclaimFloor = 65536;

    // Room for `size` more bytes of `stream`, rounded up to a multiple of 4, starting at the byte offset
    // written to `offset`; valid until the next append to that stream. Null when the stream would pass
    // what 32-bit offsets can address.
    [[nodiscard]] std::uint8_t* appendStream(Stream stream, std::size_t size, std::uint32_t& offset);
    [[nodiscard]] const std::uint8_t* streamData(Stream stream) const {
        return m_streams[static_cast<std::size_t>(stream)].bytes.data();
    }
    [[nodiscard]] std::uint32_t streamSize(Stream stream) const {
        return m_streams[static_cast<std::size_t>(stream)].size;
    }
    [[nodiscard]] std::size_t streamCapacity(Stream stream) const {
        return m_streams[static_cast<std::size_t>(stream)].bytes.size();
    }

    // Stores the draw-call count with the bytes used and the capacity; cleared by every reset.
    void recordStatistics(std::uint32_t drawCalls);
    [[nodiscard]] const std::optional<RenderBatchStatistics>& statistics() const { return m_statistics; }

    // When set, an executor that draws nothing clears the screen with the renderer's clear colour.
    void setClearWhenEmpty(bool clear) { m_clear_when_empty = clear; }
    [[nodiscard]] bool clearWhenEmpty() const { return m_clear_when_empty; }

private:
    // Room for `size` more bytes at the write offset, which it advances; null when the stream would
    // pass what 32-bit offsets can address.
    std::uint8_t* allocate(std::size_t size);
    static void refuse(std::uint16_t opcode, std::size_t given, std::size_t expected);

    struct StreamStorage {
        std::vector<std::uint8_t> bytes;
        std::uint32_t size = 0;
        std::uint32_t under_use_count = 0;

        void reset();
    };

    std::optional<RenderBatchStatistics> m_statistics;
    bool m_clear_when_empty = false;
    std::vector<std::uint8_t> m_storage;
    std::uint32_t m_write_offset = 0;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_under_use_count = 0;
    StreamStorage m_streams[2];
};

}  // namespace engine::renderer
