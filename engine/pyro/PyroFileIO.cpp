#include "engine/pyro/PyroFileIO.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace engine::pyro {

PyroFileIO::PyroFileIO(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

PyroFileIO::~PyroFileIO() = default;

std::size_t PyroFileIO::read(void* buffer, std::size_t size) {
    const auto end = static_cast<std::int64_t>(m_bytes.size());
    if (m_position >= end || size == 0) {
        return 0;
    }
    const std::size_t count = std::min(size, static_cast<std::size_t>(end - m_position));
    std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += static_cast<std::int64_t>(count);
    return count;
}

std::size_t PyroFileIO::write(const void* /*buffer*/, std::size_t /*size*/) {
    return 0;
}

int PyroFileIO::seek(std::int64_t offset, int origin) {
    std::int64_t base = 0;
    switch (origin) {
        case Origin_Start:
            base = 0;
            break;
        case Origin_Current:
            base = m_position;
            break;
        case Origin_End:
            base = static_cast<std::int64_t>(m_bytes.size());
            break;
        default:
            return 0;
    }
    // Sizes stay far below the range, so only an offset can overflow the sum.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0) {
        return -1;
    }
    m_position = base + offset;
    return 0;
}

}  // namespace engine::pyro
