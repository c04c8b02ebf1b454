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

// Makes libcrypto's process-wide state now, its random generators included (they register their
// cleanup when first used). That cleanup then runs at exit after the destruction of every static
// object made later, so that such objects (the service manager and its services, whose threads hold
// per-thread random state) may still use it while they go, and their threads' state is freed.
void initialiseLibrary();

// Fills the buffer from the system's cryptographic random source; false when there is none.
[[nodiscard]] bool secureRandomBytes(void* out, std::size_t length);

}  // namespace platform::crypto
