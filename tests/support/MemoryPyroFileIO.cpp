/*
 * Reads from a string through a position that read() advances and seek() moves. A claimed size
 * shifts only seeks from the end; reads stop at the real bytes.
 */
#include "tests/support/MemoryPyroFileIO.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kr::test {

MemoryPyroFileIO::MemoryPyroFileIO(std::string bytes, std::optional<std::int64_t> claimedSize)
    : m_bytes(std::move(bytes)), m_size(claimedSize.value_or(static_cast<std::int64_t>(m_bytes.size()))) {}

MemoryPyroFileIO::~MemoryPyroFileIO() = default;

std::size_t MemoryPyroFileIO::read(void* buffer, std::size_t size) {
    // Recorded before any clamping, so a request far larger than the data still shows.
    m_largest_read = std::max(m_largest_read, size);
    const auto end = static_cast<std::int64_t>(m_bytes.size());
    // seek() stores positions unchecked, so one before the start or past the end is caught here.
    if (m_position < 0 || m_position >= end) {
        return 0;
    }
    const std::size_t count = std::min(size, static_cast<std::size_t>(end - m_position));
    std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += static_cast<std::int64_t>(count);
    return count;
}

std::size_t MemoryPyroFileIO::write(const void* /*buffer*/, std::size_t /*size*/) {
    return 0;
}

int MemoryPyroFileIO::seek(std::int64_t offset, int origin) {
    if (origin == Origin_Start) {
        m_position = offset;
    } else if (origin == Origin_Current) {
        m_position += offset;
    } else if (origin == Origin_End) {
        // With 4 bytes and a claimed size of 100, offset 0 gives position 100, where read()
        // returns 0.
        m_position = m_size + offset;
    }
    return 0;
}

}  // namespace kr::test
