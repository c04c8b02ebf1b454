/*
 * Maps reads inside a window onto reads of the parent file. Both readAll forms go through
 * readWhole, which relies on read, so the clipping and the shift by the window's start are done in
 * one place.
 */
#include "engine/files/FileSubsetAdaptor.h"

#include <limits>
#include <utility>

KR_CLASS_IMPL(engine::FileSubsetAdaptor, engine::File, "engine::FileSubsetAdaptor")

namespace engine {

// One negative value zeroes both fields, so later arithmetic meets no negative start or length.
FileSubsetAdaptor::FileSubsetAdaptor(std::shared_ptr<File> parent, URI uri, std::int32_t offset,
                                     std::int32_t length)
    : m_parent(std::move(parent)),
      m_uri(std::move(uri)),
      m_offset(offset < 0 || length < 0 ? 0 : offset),
      m_length(offset < 0 || length < 0 ? 0 : length) {}

std::int32_t FileSubsetAdaptor::read(std::int32_t offset, void* buffer, std::int32_t count) {
    if (!m_parent || offset < 0 || offset >= m_length || count <= 0) {
        return 0;
    }
    // In a window at 100 of length 50, read(40, buffer, 20) asks the parent for 10 bytes at 140.
    const std::int32_t available = m_length - offset;
    // Added in 64 bits, since the sum of two valid 32-bit offsets can overflow.
    const std::int64_t parentOffset = static_cast<std::int64_t>(m_offset) + offset;
    if (parentOffset > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return m_parent->read(static_cast<std::int32_t>(parentOffset), buffer,
                          count < available ? count : available);
}

template <class Bytes>
void FileSubsetAdaptor::readWhole(Bytes& out) {
    out.clear();
    out.resize(static_cast<std::size_t>(m_length));
    // A short read leaves out empty rather than padded with zeros.
    if (m_length > 0 && read(0, out.data(), m_length) < m_length) {
        out.clear();
    }
}

void FileSubsetAdaptor::readAll(std::vector<std::uint8_t>& out) {
    readWhole(out);
}

void FileSubsetAdaptor::readAll(std::string& out) {
    readWhole(out);
}

}  // namespace engine
