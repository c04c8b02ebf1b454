/*
 * Appends commands to one growing byte buffer and streamed vertices and indices to two others.
 * Fixed-size commands reach allocate through push, variable-size ones through reserve, which
 * pushLabel builds on. Growth can move a buffer, so a returned address lasts only until the next
 * append to it. A reset first judges how well the storage was used, then empties it.
 */
#include "engine/renderer/RenderBatch.h"

#include <algorithm>
#include <limits>

#include "engine/core/dbg/Print.h"

namespace engine::renderer {

RenderBatch::RenderBatch() : m_storage(kInitialCapacity, 0), m_capacity(kInitialCapacity) {}

RenderBatch::~RenderBatch() {
    reset();
}

void RenderBatch::refuse(std::uint16_t opcode, std::size_t given, std::size_t expected) {
    dbg::print("RenderBatch::push - WARNING - command %u says it has %zu bytes, its record has %zu; refused",
               static_cast<unsigned>(opcode), given, expected);
}

std::uint8_t* RenderBatch::allocate(std::size_t size) {
    const std::size_t end = static_cast<std::size_t>(m_write_offset) + size;
    if (end > std::numeric_limits<std::uint32_t>::max()) {
        dbg::print("RenderBatch::push - WARNING - the stream would pass 4 GiB; command refused");
        return nullptr;
    }
    if (end > m_capacity) {
        // Variable-size commands can be larger than what one doubling adds.
        std::size_t grown = m_storage.size();
        // With 16000 bytes written, a 40000-byte command ends at 56000, so 16384 doubles twice to
        // 65536.
        while (grown < end) {
            grown *= 2;
        }
        m_storage.resize(grown, 0);
        m_capacity = static_cast<std::uint32_t>(m_storage.size());
    }
    // Taken after the resize, which may have moved the bytes.
    std::uint8_t* const at = m_storage.data() + m_write_offset;
    m_write_offset = static_cast<std::uint32_t>(end);
    return at;
}

std::uint8_t* RenderBatch::reserve(std::uint16_t opcode, std::size_t size) {
    // Rounds up to whole words: 9 becomes 12, 8 stays 8. The limit is tested on the rounded size,
    // because 65533 would round to 65536, which 16 bits cannot hold.
    const std::size_t padded = (size + 3) & ~std::size_t{3};
    if (size < sizeof(RenderCommand) || padded > kMaxCommandSize) {
        dbg::print(
            "RenderBatch::reserve - WARNING - command %u of %zu bytes does not fit a command header; "
            "refused",
            static_cast<unsigned>(opcode), size);
        return nullptr;
    }
    std::uint8_t* const at = allocate(padded);
    if (at == nullptr) {
        return nullptr;
    }
    // Storage once used holds old commands; a reserved command starts clean.
    std::memset(at, 0, padded);
    // The header carries the padded size, so a walk by sizes lands on the next command.
    const RenderCommand header{opcode, static_cast<std::uint16_t>(padded)};
    std::memcpy(at, &header, sizeof header);
    return at;
}

std::uint8_t* RenderBatch::pushLabel(std::uint16_t opcode, std::string_view label) {
    std::uint8_t* const at = reserve(opcode, sizeof(RenderCommand) + label.size() + 1);
    // The closing zero byte is already there from reserve. An empty view may have a null pointer,
    // which memcpy must not be given.
    if (at != nullptr && !label.empty()) {
        std::memcpy(at + sizeof(RenderCommand), label.data(), label.size());
    }
    return at;
}

std::uint8_t* RenderBatch::appendStream(Stream stream, std::size_t size, std::uint32_t& offset) {
    StreamStorage& storage = m_streams[static_cast<std::size_t>(stream)];
    const std::size_t padded = (size + 3) & ~std::size_t{3};
    const std::size_t end = static_cast<std::size_t>(storage.size) + padded;
    if (end > std::numeric_limits<std::uint32_t>::max()) {
        dbg::print("RenderBatch::appendStream - WARNING - the stream would pass 4 GiB; refused");
        return nullptr;
    }
    if (end > storage.bytes.size()) {
        // A stream starts with no bytes, and doubling zero would never end, hence the minimum.
        std::size_t grown = std::max<std::size_t>(storage.bytes.size(), kInitialCapacity);
        while (grown < end) {
            grown *= 2;
        }
        storage.bytes.resize(grown);
    }
    offset = storage.size;
    storage.size = static_cast<std::uint32_t>(end);
    return storage.bytes.data() + offset;
}

void RenderBatch::StreamStorage::reset() {
    // Must read size before it is cleared below. One well-used reset restarts the count.
    const bool underUsed = bytes.size() > kStreamReclaimFloor && size <= bytes.size() / 2;
    under_use_count = underUsed ? under_use_count + 1 : 0;
    if (under_use_count >= kReclaimResets) {
        // A last size of 70000 keeps 131072 bytes.
        std::size_t kept = kStreamReclaimFloor;
        while (kept < size) {
            kept *= 2;
        }
        bytes.resize(kept);
        bytes.shrink_to_fit();
        under_use_count = 0;
    }
    size = 0;
}

void RenderBatch::reset() {
    for (StreamStorage& stream : m_streams) {
        stream.reset();
    }
    // The zero test comes before the division it protects; an empty batch above the floor counts
    // as under-used.
    const bool underUsed =
        m_capacity > kReclaimFloor && m_capacity - m_write_offset >= kReclaimSlack &&
        (m_write_offset == 0 || static_cast<float>(m_capacity) / static_cast<float>(m_write_offset) > 2.0F);
    m_under_use_count = underUsed ? m_under_use_count + 1 : 0;
    if (m_under_use_count >= kReclaimResets) {
        std::uint32_t reclaimed = kReclaimFloor;
        // With 50000 bytes last written, nine steps give 51200.
        while (reclaimed < m_write_offset) {
            reclaimed += kReclaimStep;
        }
        const std::uint32_t before = m_capacity;
        m_storage = std::vector<std::uint8_t>(reclaimed, 0);
        m_under_use_count = 0;
        dbg::print("RenderBatch::reset() - Reclaiming wasted space, capacity before: %d, capacity now: %d",
                   static_cast<int>(before), static_cast<int>(reclaimed));
    }
    m_write_offset = 0;
    m_capacity = static_cast<std::uint32_t>(m_storage.size());
    m_statistics.reset();
}

void RenderBatch::recordStatistics(std::uint32_t drawCalls) {
    // Reads the write offset, so call it after recording and before the reset that zeroes it.
    m_statistics =
        RenderBatchStatistics{drawCalls, m_write_offset, static_cast<std::uint32_t>(m_storage.size())};
}

}  // namespace engine::renderer
