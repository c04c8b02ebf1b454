/*
 * Produces records with an integrity header: the constructor reserves the header as zeros, the
 * inherited writers append the payload, and sign then fills the header in place. Signing comes
 * last, because values appended afterwards are not covered by the digest until sign is called
 * again.
 */
#include "platform/serialization/secure_binary/SecureBinaryEncoder.h"

#include <algorithm>

#include <sys/time.h>

#include "engine/core/dbg/Print.h"
#include "platform/crypto/Hmac.h"

namespace platform::serialization {

namespace {

constexpr unsigned int digestLength = crypto::sha256DigestLength();

void storeLittleEndian(std::uint8_t* out, std::uint64_t value, unsigned int width) {
    for (unsigned int i = 0; i < width; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::int64_t millisecondsSinceEpoch() {
    timeval now{};
    gettimeofday(&now, nullptr);
    // The seconds are widened before the multiplication. 5 s and 250999 us give 5250; the rest of
    // a millisecond is dropped.
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

}  // namespace

SecureBinaryEncoder::SecureBinaryEncoder() {
    reservePrefix(secureHeaderLength);
}

bool SecureBinaryEncoder::sign(const std::vector<std::uint8_t>& key) {
    return sign(key.data(), static_cast<unsigned int>(key.size()));
}

bool SecureBinaryEncoder::sign(const void* key, unsigned int keyLength) {
    // An empty key is accepted even with a null pointer; a null pointer with a length is not.
    if (key == nullptr && keyLength > 0) {
        dbg::print("SecureBinaryEncoder::sign - WARNING - no key given");
        return false;
    }
    std::uint8_t word[4];
    if (!crypto::secureRandomBytes(word, sizeof word)) {
        dbg::print("SecureBinaryEncoder::sign - WARNING - the random source failed");
        return false;
    }
    // Laid out as in the file: time in bytes 0 to 7, random word in 8 to 11, which land at offsets
    // 32 to 43.
    std::uint8_t fields[12];
    storeLittleEndian(fields, static_cast<std::uint64_t>(millisecondsSinceEpoch()), 8);
    std::copy(word, word + 4, fields + 8);

    std::vector<std::uint8_t>& bytes = buffer();
    const crypto::Sha256Pointer digest = crypto::sha256Create();
    if (!digest) {
        return false;
    }
    // Key, fields, payload: the same byte sequence that verify hashes in two steps. Another order
    // would make the record fail to verify.
    crypto::sha256Update(*digest, key, keyLength);
    crypto::sha256Update(*digest, fields, sizeof fields);
    crypto::sha256Update(*digest, bytes.data() + secureHeaderLength,
                         static_cast<unsigned int>(bytes.size() - secureHeaderLength));
    std::uint8_t sum[digestLength];
    if (!crypto::sha256Final(sum, sizeof sum, *digest)) {
        dbg::print("SecureBinaryEncoder::sign - WARNING - the digest failed");
        return false;
    }
    // The header is written only now that nothing can fail any more, so an early return leaves the
    // previous one whole.
    std::copy(sum, sum + digestLength, bytes.begin());
    std::copy(fields, fields + sizeof fields, bytes.begin() + digestLength);
    return true;
}

}  // namespace platform::serialization
