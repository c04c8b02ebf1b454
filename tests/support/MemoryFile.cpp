/*
 * Serves file reads from a string the object owns. The whole-file reads replace whatever the
 * caller's container held, and the ranged read copies no more than is left.
 */
#include "tests/support/MemoryFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

KR_CLASS_IMPL(kr::test::MemoryFile, engine::File, "kr::test::MemoryFile")

namespace kr::test {

MemoryFile::MemoryFile(std::string bytes, engine::URI uri)
    : m_bytes(std::move(bytes)), m_uri(std::move(uri)) {}

void MemoryFile::readAll(std::vector<std::uint8_t>& out) {
    out.assign(m_bytes.begin(), m_bytes.end());
}

void MemoryFile::readAll(std::string& out) {
    out = m_bytes;
}

std::int32_t MemoryFile::read(std::int32_t offset, void* buffer, std::int32_t count) {
    // Casting the offset and count to unsigned sizes below relies on negative values having been
    // turned away here.
    if (offset < 0 || count <= 0 || static_cast<std::size_t>(offset) >= m_bytes.size()) {
        return 0;
    }
    // With 10 bytes, offset 8 and count 5, this gives 2.
    const std::size_t n =
        std::min(static_cast<std::size_t>(count), m_bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, m_bytes.data() + offset, n);
    return static_cast<std::int32_t>(n);
}

std::string contentsOf(const std::shared_ptr<engine::File>& file) {
    std::string text;
    if (file) {
        file->readAll(text);
    }
    return text;
}

}  // namespace kr::test
