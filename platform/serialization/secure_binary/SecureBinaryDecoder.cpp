/*
 * Reads a record that sits behind an integrity header, by starting the inherited cursor after that
 * header. Verifying recomputes the digest over the key and the stored bytes and compares it with
 * the one in front. The read methods do not check this themselves, so the caller has to call
 * verify first.
 */
#include "platform/serialization/secure_binary/SecureBinaryDecoder.h"

#include "platform/crypto/Digest.h"
#include "platform/serialization/secure_binary/SecureBinaryEncoder.h"

namespace platform::serialization {

SecureBinaryDecoder::SecureBinaryDecoder(const std::vector<std::uint8_t>& data)
    : BinaryDecoder(data, secureHeaderLength) {}

void SecureBinaryDecoder::rewind() {
    restartAt(secureHeaderLength);
}

bool SecureBinaryDecoder::verify(const std::vector<std::uint8_t>& key) const {
    return verify(key.data(), static_cast<unsigned int>(key.size()));
}

bool SecureBinaryDecoder::verify(const void* key, unsigned int keyLength) const {
    const std::vector<std::uint8_t>& bytes = data();
    // The size test also keeps the subtraction below from wrapping. A null key of length 0 passes,
    // since an empty vector may hand out a null pointer.
    if (bytes.size() <= secureHeaderLength || (key == nullptr && keyLength > 0)) {
        return false;
    }
    constexpr unsigned int digestLength = crypto::sha256DigestLength();
    const crypto::Sha256Pointer digest = crypto::sha256Create();
    if (!digest) {
        return false;
    }
    crypto::sha256Update(*digest, key, keyLength);
    // Starts at byte 32, so the time, the random word and the payload are all covered, in the
    // order sign feeds them.
    crypto::sha256Update(*digest, bytes.data() + digestLength,
                         static_cast<unsigned int>(bytes.size() - digestLength));
    std::uint8_t sum[digestLength];
    if (!crypto::sha256Final(sum, sizeof sum, *digest)) {
        return false;
    }
    // A comparison that stops at the first difference would tell a forger how many bytes were right.
    return crypto::constantTimeEqual(sum, bytes.data(), digestLength);
}

}  // namespace platform::serialization
