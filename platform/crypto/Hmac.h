#pragma once
// HMAC-SHA-256 (RFC 2104 over FIPS 180-4) and random bytes for keys, over OpenSSL's libcrypto.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::crypto {

using Hmac256 = std::array<std::uint8_t, 32>;

// None only when libcrypto cannot compute it.
[[nodiscard]] std::optional<Hmac256> hmacSha256(const void* key, std::size_t keyLength, const void* data,
                                                std::size_t dataLength);

// Fills the buffer from the system's cryptographic random source; false when there is none.
[[nodiscard]] bool secureRandomBytes(void* out, std::size_t length);

}  // namespace platform::crypto
