/*
 * Computes HMAC-SHA-256 in one call to OpenSSL and fills buffers with random bytes. Both work
 * within OpenSSL's int lengths, the first by refusing a longer key and the second by working in
 * pieces. initialiseLibrary sets up the library's state early, for the sake of the order of
 * cleanup at exit.
 */
#include "platform/crypto/Hmac.h"

#include <climits>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace platform::crypto {

std::optional<Hmac256> hmacSha256(const void* key, std::size_t keyLength, const void* data,
                                  std::size_t dataLength) {
    if (keyLength > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    // HMAC reads no byte of a null pointer of length 0, but OpenSSL wants an address either way.
    static const unsigned char kNothing = 0;
    Hmac256 out{};
    unsigned int written = 0;
    const unsigned char* const result =
        HMAC(EVP_sha256(), key != nullptr ? key : &kNothing, static_cast<int>(keyLength),
             data != nullptr ? static_cast<const unsigned char*>(data) : &kNothing, dataLength, out.data(),
             &written);
    // A length other than 32 counts as a failure too, so a returned value holds a full code.
    if (result == nullptr || written != out.size()) {
        return std::nullopt;
    }
    return out;
}

void initialiseLibrary() {
    (void)OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    // The random generators register their cleanup when first used.
    unsigned char byte = 0;
    (void)RAND_bytes(&byte, 1);
}

bool secureRandomBytes(void* out, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(out);
    while (length > 0) {
        const int chunk = length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
        if (RAND_bytes(bytes, chunk) != 1) {
            // Pieces filled before the failure stay in the buffer, so on false the caller must not
            // use its contents.
            return false;
        }
        bytes += chunk;
        length -= static_cast<std::size_t>(chunk);
    }
    return true;
}

}  // namespace platform::crypto
