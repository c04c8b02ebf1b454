/*
 * Reads local files through a lazily opened stdio stream, and turns names into paths that stay
 * under a root. In LocalFileImpl, getSize, read and readWhole share one stream and its position,
 * so each opens it through ensureOpen and none relies on where another left it. Of the path
 * functions, isRelativeNameInside judges the text alone, localPathUnder joins the accepted name to
 * the root, and resolvedPathUnder adds a check against the file system.
 */
#include "engine/files/LocalFile.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include <sys/types.h>

KR_CLASS_IMPL(engine::LocalFile, engine::File, "engine::LocalFile")
KR_CLASS_IMPL(engine::LocalFileImpl, engine::LocalFile, "engine::LocalFileImpl")

namespace engine {

LocalFileImpl::LocalFileImpl(URI uri, std::string localPath)
    : m_uri(std::move(uri)), m_local_path(std::move(localPath)) {}

LocalFileImpl::~LocalFileImpl() {
    if (m_stream != nullptr) {
        std::fclose(m_stream);
    }
}

bool LocalFileImpl::ensureOpen() {
    if (m_stream == nullptr) {
        m_stream = std::fopen(m_local_path.c_str(), "r");
    }
    return m_stream != nullptr;
}

std::int32_t LocalFileImpl::getSize() {
    if (!ensureOpen()) {
        return 0;
    }
    // Measuring moves the stream to its end, so the position is kept and put back afterwards.
    const off_t position = ftello(m_stream);
    if (position < 0 || fseeko(m_stream, 0, SEEK_END) != 0) {
        return 0;
    }
    const off_t size = ftello(m_stream);
    fseeko(m_stream, position, SEEK_SET);
    if (size < 0 || size > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(size);
}

std::int32_t LocalFileImpl::read(std::int32_t offset, void* buffer, std::int32_t count) {
    if (!ensureOpen() || offset < 0 || count <= 0 || buffer == nullptr) {
        return 0;
    }
    // Seeks only when the stream is elsewhere, so consecutive reads keep using the buffered data.
    if (ftello(m_stream) != offset && fseeko(m_stream, offset, SEEK_SET) != 0) {
        return 0;
    }
    return static_cast<std::int32_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), m_stream));
}

template <class Bytes>
void LocalFileImpl::readWhole(Bytes& out) {
    out.clear();
    if (!ensureOpen()) {
        return;
    }
    const std::int32_t size = getSize();
    out.resize(static_cast<std::size_t>(size));
    // The file may shrink between measuring and reading; a short read then gives nothing instead
    // of a zero-filled tail.
    if (size > 0 && read(0, out.data(), size) < size) {
        out.clear();
    }
}

void LocalFileImpl::readAll(std::vector<std::uint8_t>& out) {
    readWhole(out);
}

void LocalFileImpl::readAll(std::string& out) {
    readWhole(out);
}

bool isRelativeNameInside(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) {
        return false;
    }
    // Walks the segments between slashes: "a/../b" gives "a", then "..", and is refused, while
    // "a..b" is one segment and passes. After the last segment begin becomes size + 1, which ends
    // the loop.
    for (std::size_t begin = 0; begin <= name.size();) {
        std::size_t end = name.find('/', begin);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(begin, end - begin, "..") == 0) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

std::optional<std::string> localPathUnder(const std::string& root, const std::string& name) {
    if (!isRelativeNameInside(name)) {
        return std::nullopt;
    }
    if (root.empty()) {
        // With no root the name stays relative to the working directory, which is why
        // resolvedPathUnder resolves "." in that case.
        return name;
    }
    return root.back() == '/' ? root + name : root + "/" + name;
}

std::optional<std::string> resolvedPathUnder(const std::string& root, const std::string& name) {
    std::optional<std::string> path = localPathUnder(root, name);
    if (!path) {
        return std::nullopt;
    }
    std::error_code error;
    std::filesystem::path resolvedRoot = std::filesystem::weakly_canonical(root.empty() ? "." : root, error);
    if (error) {
        return std::nullopt;
    }
    // A trailing slash leaves an empty last element, which would match no element of a path below
    // the root, so it is dropped.
    if (!resolvedRoot.has_filename()) {
        resolvedRoot = resolvedRoot.parent_path();
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(*path, error);
    if (error) {
        return std::nullopt;
    }
    // Compared by path elements, so that "/data/pack" does not take in "/data/package".
    const auto [rootEnd, pathAt] =
        std::mismatch(resolvedRoot.begin(), resolvedRoot.end(), resolved.begin(), resolved.end());
    // The first test fails a path that departs from the root before the root's elements run out;
    // the second fails one that resolves to the root itself.
    if (rootEnd != resolvedRoot.end() || pathAt == resolved.end()) {
        return std::nullopt;
    }
    // Resolution serves only the check: the caller gets the joined path, with its links as
    // written.
    return path;
}

}  // namespace engine
