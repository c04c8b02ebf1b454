#pragma once
// Secure binary records: the binary record format (BinaryEncoder.h) behind a 44-byte integrity header.
//
//   offset  size  field
//   0       32    SHA-256 of: the key, then bytes 32 to the end exactly as stored
//   32      8     signing time, milliseconds since 1970-01-01 UTC, signed little-endian
//   40      4     a random 32-bit word, little-endian
//   44      n     payload
//
// The key is never stored. Without it nobody can make a file that verifies, and a change to the time,
// the word or the payload breaks the digest. The time and the word are never interpreted by readers;
// they enter the digest exactly as stored.

#include <cstdint>
#include <vector>

#include "platform/crypto/Digest.h"
#include "platform/serialization/binary/BinaryEncoder.h"

namespace platform::serialization {

inline constexpr unsigned int secureHeaderLength = crypto::sha256DigestLength() + 12;

class SecureBinaryEncoder : public BinaryEncoder {
public:
    SecureBinaryEncoder();

    // Fills the header for the payload written so far; signing again recomputes the whole header.
    // False (header left as it was) only when the digest or the random source fails.
    [[nodiscard]] bool sign(const void* key, unsigned int keyLength);
    [[nodiscard]] bool sign(const std::vector<std::uint8_t>& key);
};

}  // namespace platform::serialization
