#pragma once
// The bytes around a model file's message (the ModelFile of engine/serialization/protobuf/model.proto):
//
//   bytes 0-3    "KRMD"
//   byte 4       format version, 1
//   byte 5       encoding: 0 the message as it is, 1 the message deflated (a zlib stream)
//   bytes 6-7    zero
//   bytes 8-11   the message's byte length, little-endian, at most 64 MiB
//   then         the message, or the zlib stream that inflates to exactly that many bytes and ends
//                with the file
//
// "gr2" and "gr2c" files are alike; the writer compresses "gr2c" ones.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace os::model {

enum class FileEncoding : std::uint8_t { Plain = 0, Deflated = 1 };

inline constexpr std::size_t kFileHeaderSize = 12;
inline constexpr std::uint8_t kFileFormatVersion = 1;

// Replaces out with the file for the message bytes. False for a message over the limit or a failed
// deflate.
[[nodiscard]] bool encodeFile(std::string_view message, FileEncoding encoding, std::string& out);
// Replaces message with the message bytes of a file. False, with the reason in error, when the
// header, the length or the stream is not as above.
[[nodiscard]] bool decodeFile(const void* data, std::size_t size, std::string& message, std::string& error);

}  // namespace os::model
