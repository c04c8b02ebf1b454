#include "os/model/FileContainer.h"

#include <cstring>

#include <zlib.h>

#include "engine/serialization/Serialization.h"

namespace os::model {

namespace {

constexpr char kMagic[4] = {'K', 'R', 'M', 'D'};
constexpr std::size_t kMaxMessage = static_cast<std::size_t>(engine::serialization::kTotalBytesLimit);

}  // namespace

bool encodeFile(std::string_view message, FileEncoding encoding, std::string& out) {
    out.clear();
    if (message.size() > kMaxMessage) {
        return false;
    }
    out.append(kMagic, 4);
    out.push_back(static_cast<char>(kFileFormatVersion));
    out.push_back(static_cast<char>(encoding));
    out.push_back(0);
    out.push_back(0);
    const auto length = static_cast<std::uint32_t>(message.size());
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    }
    if (encoding == FileEncoding::Plain) {
        out.append(message);
        return true;
    }
    uLongf bound = compressBound(static_cast<uLong>(message.size()));
    std::string deflated(bound, '\0');
    if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &bound,
                  reinterpret_cast<const Bytef*>(message.data()), static_cast<uLong>(message.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        out.clear();
        return false;
    }
    out.append(deflated.data(), bound);
    return true;
}

bool decodeFile(const void* data, std::size_t size, std::string& message, std::string& error) {
    message.clear();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (bytes == nullptr || size < kFileHeaderSize || std::memcmp(bytes, kMagic, 4) != 0) {
        error = "not a model file";
        return false;
    }
    if (bytes[4] != kFileFormatVersion) {
        error = "format version " + std::to_string(bytes[4]) + " is not known";
        return false;
    }
    const std::uint32_t length =
        static_cast<std::uint32_t>(bytes[8]) | (static_cast<std::uint32_t>(bytes[9]) << 8) |
        (static_cast<std::uint32_t>(bytes[10]) << 16) | (static_cast<std::uint32_t>(bytes[11]) << 24);
    if (length > kMaxMessage) {
        error = "message of " + std::to_string(length) + " bytes exceeds the limit";
        return false;
    }
    const std::uint8_t* payload = bytes + kFileHeaderSize;
    const std::size_t payloadSize = size - kFileHeaderSize;
    if (bytes[5] == static_cast<std::uint8_t>(FileEncoding::Plain)) {
        if (payloadSize != length) {
            error = "message of " + std::to_string(payloadSize) + " bytes where the header says " +
                    std::to_string(length);
            return false;
        }
        message.assign(reinterpret_cast<const char*>(payload), payloadSize);
        return true;
    }
    if (bytes[5] != static_cast<std::uint8_t>(FileEncoding::Deflated)) {
        error = "encoding " + std::to_string(bytes[5]) + " is not known";
        return false;
    }
    // Inflates into exactly the announced size: a stream that would give more stops there and fails,
    // so no input can make the reader hold more than the limit.
    if (payloadSize > 0xFFFFFFFFu) {
        error = "the compressed message is too large";
        return false;
    }
    message.resize(length);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        message.clear();
        error = "inflate could not start";
        return false;
    }
    stream.next_in = const_cast<Bytef*>(payload);  // zlib's input pointer is not const
    stream.avail_in = static_cast<uInt>(payloadSize);
    stream.next_out = reinterpret_cast<Bytef*>(message.data());
    stream.avail_out = static_cast<uInt>(length);
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.total_out == length && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole) {
        message.clear();
        error = "the compressed message does not inflate to " + std::to_string(length) + " bytes";
        return false;
    }
    return true;
}

}  // namespace os::model
