/*
 * Serves bytes from a stdio file or a borrowed memory block under the same rules: positions run
 * from 0 to the size, and a read near the end comes back short. Each source keeps its own
 * position, which read() advances and seek() sets. The file source owns its stream and closes it;
 * the memory source owns nothing.
 */
#include "os/audio/ByteSource.h"

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace os::audio {

namespace {

class FileByteSource final : public ByteSource {
public:
    // Takes over `stream`, which must not be null. The size is fixed here, so a file that grows
    // later does not move the limit of seek().
    FileByteSource(std::FILE* stream, std::int64_t size) : m_stream(stream), m_size(size) {}
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;
    ~FileByteSource() override { std::fclose(m_stream); }

    [[nodiscard]] std::int64_t read(std::uint8_t* buffer, std::int64_t count) override {
        if (count <= 0) {
            return 0;
        }
        const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(count), m_stream);
        // An error counts only when no bytes arrived; a partial read is returned as it is.
        // Clearing the flag keeps an old error from turning a later end of file into -1.
        if (got == 0 && std::ferror(m_stream) != 0) {
            std::clearerr(m_stream);
            return -1;
        }
        m_position += static_cast<std::int64_t>(got);
        return static_cast<std::int64_t>(got);
    }

    [[nodiscard]] bool seek(std::int64_t position) override {
        // The range is checked first because fseeko itself accepts positions past the end of a
        // file.
        if (position < 0 || position > m_size || ::fseeko(m_stream, position, SEEK_SET) != 0) {
            return false;
        }
        m_position = position;
        return true;
    }

    [[nodiscard]] std::int64_t position() const override { return m_position; }
    [[nodiscard]] std::int64_t size() const override { return m_size; }

private:
    std::FILE* m_stream;
    std::int64_t m_size;
    std::int64_t m_position = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    [[nodiscard]] std::int64_t read(std::uint8_t* buffer, std::int64_t count) override {
        const auto left = static_cast<std::int64_t>(m_bytes.size()) - m_position;
        // With 10 bytes, position 8 and a count of 5, `left` is 2, so 2 bytes are copied and the
        // next read gives 0. A negative count becomes 0. seek() keeps the position within the
        // size, so the upper bound never drops below 0, as clamp requires.
        const std::int64_t n = std::clamp<std::int64_t>(count, 0, left);
        std::copy_n(m_bytes.begin() + m_position, n, buffer);
        m_position += n;
        return n;
    }

    [[nodiscard]] bool seek(std::int64_t position) override {
        if (position < 0 || position > size()) {
            return false;
        }
        m_position = position;
        return true;
    }

    [[nodiscard]] std::int64_t position() const override { return m_position; }
    [[nodiscard]] std::int64_t size() const override { return static_cast<std::int64_t>(m_bytes.size()); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::int64_t m_position = 0;
};

}  // namespace

ByteSource::~ByteSource() = default;

std::unique_ptr<ByteSource> ByteSource::openFile(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        return nullptr;
    }
    struct stat info {};
    // Checked on the open stream rather than the path, so the type and size belong to the very
    // file being read.
    if (::fstat(::fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    return std::make_unique<FileByteSource>(stream, static_cast<std::int64_t>(info.st_size));
}

std::unique_ptr<ByteSource> ByteSource::fromMemory(std::span<const std::uint8_t> bytes) {
    return std::make_unique<MemoryByteSource>(bytes);
}

}  // namespace os::audio
