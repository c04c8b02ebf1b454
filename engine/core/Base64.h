#pragma once
// Base64 encoding with the standard alphabet and "=" padding. Mode 0 writes one unbroken run of
// characters; mode 1 writes CR LF after every full line of 72 characters (18 groups), including the
// last line when it is full, and nothing after a shorter last line. No terminating zero is written.

#include <cstddef>
#include <cstdint>

namespace engine::base64 {

enum Mode : int { NoLineBreaks = 0, LineBreaks = 1 };

// Characters for byteCount bytes, without line breaks: 4 * ceil(byteCount / 3).
[[nodiscard]] std::int32_t encodedLength(std::size_t byteCount);

// Encodes into `out`, whose capacity `outSize` holds on entry; on success `outSize` becomes the
// number of bytes written. A buffer too small (or an unknown mode) gives false and leaves both the
// buffer and `outSize` untouched.
[[nodiscard]] bool encode(const void* data, std::size_t byteCount, char* out, std::size_t& outSize);
[[nodiscard]] bool encodeWithMode(const void* data, std::size_t byteCount, char* out, std::size_t& outSize,
                                  int mode);

}  // namespace engine::base64
