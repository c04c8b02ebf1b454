#pragma once
// The bytes a decoder reads: a file on disk, or a block of memory. The decoder reads and seeks through
// this interface only, so the same decoding path serves both (and the fuzzer feeds it memory).

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace os::audio {

class ByteSource {
public:
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    virtual ~ByteSource();

    // Up to `count` bytes from the current position into `buffer`: how many arrived, 0 at the end, -1
    // on a read error.
    [[nodiscard]] virtual std::int64_t read(std::uint8_t* buffer, std::int64_t count) = 0;
    // Moves to an absolute position from 0 up to size(); false, without moving, for any other.
    [[nodiscard]] virtual bool seek(std::int64_t position) = 0;
    [[nodiscard]] virtual std::int64_t position() const = 0;
    [[nodiscard]] virtual std::int64_t size() const = 0;

    // Null when the file cannot be opened for reading or is not a regular file.
    [[nodiscard]] static std::unique_ptr<ByteSource> openFile(const std::string& path);
    // The bytes are not copied: they must outlive the source.
    [[nodiscard]] static std::unique_ptr<ByteSource> fromMemory(std::span<const std::uint8_t> bytes);
};

}  // namespace os::audio
