/*
 * Serves reads from the bytes held in memory, copying out of them and never touching storage. The
 * constructor takes the bytes over, and no method changes them.
 */
#include "engine/files/VerifiedFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

KR_CLASS_IMPL(engine::VerifiedFile, engine::File, "engine::VerifiedFile")

namespace engine {

VerifiedFile::VerifiedFile(URI uri, std::vector<std::uint8_t> bytes)
    : m_uri(std::move(uri)), m_bytes(std::move(bytes)) {}

std::int32_t VerifiedFile::read(std::int32_t offset, void* buffer, std::int32_t count) {
    // Held in 64 bits so the comparison and subtraction below are signed.
    const auto size = static_cast<std::int64_t>(m_bytes.size());
    if (offset < 0 || offset >= size || count <= 0 || buffer == nullptr) {
        return 0;
    }
    // With 10 bytes held, a read of 8 from offset 6 copies 4.
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, size - offset));
    std::memcpy(buffer, m_bytes.data() + offset, static_cast<std::size_t>(n));
    return n;
}

}  // namespace engine
