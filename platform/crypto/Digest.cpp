/*
 * Computes SHA-256, SHA-1 and MD5 through one set of helpers over OpenSSL's EVP interface. The
 * public create, update, final and destroy functions differ only in the context type, the
 * algorithm and the digest length they pass to the helpers. The one-shot functions create a
 * context, let oneShot feed it in pieces and finish it, and free it through its owning pointer on
 * return.
 */
#include "platform/crypto/Digest.h"

#include <algorithm>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "engine/core/dbg/Print.h"

namespace platform::crypto {

// A separate type for each algorithm, though the contents are alike, so that the compiler refuses
// a context passed to another algorithm's functions.
struct Sha256Context {
    EVP_MD_CTX* md = nullptr;
};
struct Sha1Context {
    EVP_MD_CTX* md = nullptr;
};
struct Md5Context {
    EVP_MD_CTX* md = nullptr;
};

namespace {

EVP_MD_CTX* newDigest(const EVP_MD* type, const char* operation) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    if (md != nullptr && EVP_DigestInit_ex(md, type, nullptr) == 1) {
        return md;
    }
    // Reached with a null context or with one whose setup failed; EVP_MD_CTX_free accepts null, so
    // both take the same path.
    EVP_MD_CTX_free(md);
    dbg::print("crypto::%s - WARNING - the digest could not be set up", operation);
    return nullptr;
}

void update(EVP_MD_CTX* md, const void* data, unsigned int length) {
    if (length > 0) {
        EVP_DigestUpdate(md, data, length);
    }
}

bool finish(EVP_MD_CTX* md, std::uint8_t* out, unsigned int outLength, unsigned int digestLength) {
    // Tested before the digest is finished, so a call refused for a short buffer leaves the
    // context usable for another try.
    if (outLength < digestLength) {
        return false;
    }
    // OpenSSL is given no length limit, so it writes into a buffer large enough for its digests,
    // and the caller's buffer is touched only once the size has proved right.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(md, digest, &written) != 1 || written != digestLength) {
        return false;
    }
    std::copy(digest, digest + digestLength, out);
    return true;
}

template <class Context, std::size_t N>
std::array<std::uint8_t, N> oneShot(Context* context, const void* data, std::size_t length,
                                    void (*feed)(Context&, const void*, unsigned int),
                                    bool (*final)(std::uint8_t*, unsigned int, Context&)) {
    std::array<std::uint8_t, N> digest{};
    if (context == nullptr) {
        return digest;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The feeding functions take an unsigned int, so longer input goes in pieces of 1 GiB: 2.5 GiB
    // is fed as 1, 1 and 0.5 GiB. Empty input skips the loop and yields the digest of no bytes.
    constexpr std::size_t chunk = std::size_t{1} << 30;
    while (length > 0) {
        const std::size_t n = std::min(length, chunk);
        feed(*context, bytes, static_cast<unsigned int>(n));
        bytes += n;
        length -= n;
    }
    if (!final(digest.data(), N, *context)) {
        digest.fill(0);
    }
    return digest;
}

}  // namespace

Sha256Pointer sha256Create() {
    EVP_MD_CTX* md = newDigest(EVP_sha256(), "sha256Create");
    return md == nullptr ? nullptr : Sha256Pointer(new Sha256Context{md});
}

void sha256Update(Sha256Context& context, const void* data, unsigned int length) {
    update(context.md, data, length);
}

bool sha256Final(std::uint8_t* out, unsigned int outLength, Sha256Context& context) {
    return finish(context.md, out, outLength, sha256DigestLength());
}

void sha256Destroy(Sha256Context* context) {
    if (context != nullptr) {
        EVP_MD_CTX_free(context->md);
        delete context;
    }
}

Sha1Pointer sha1Create() {
    EVP_MD_CTX* md = newDigest(EVP_sha1(), "sha1Create");
    return md == nullptr ? nullptr : Sha1Pointer(new Sha1Context{md});
}

void sha1Update(Sha1Context& context, const void* data, unsigned int length) {
    update(context.md, data, length);
}

bool sha1Final(std::uint8_t* out, unsigned int outLength, Sha1Context& context) {
    return finish(context.md, out, outLength, sha1DigestLength());
}

void sha1Destroy(Sha1Context* context) {
    if (context != nullptr) {
        EVP_MD_CTX_free(context->md);
        delete context;
    }
}

Md5Pointer md5Create() {
    EVP_MD_CTX* md = newDigest(EVP_md5(), "md5Create");
    return md == nullptr ? nullptr : Md5Pointer(new Md5Context{md});
}

void md5Update(Md5Context& context, const void* data, unsigned int length) {
    update(context.md, data, length);
}

bool md5Final(std::uint8_t* out, unsigned int outLength, Md5Context& context) {
    return finish(context.md, out, outLength, md5DigestLength());
}

void md5Destroy(Md5Context* context) {
    if (context != nullptr) {
        EVP_MD_CTX_free(context->md);
        delete context;
    }
}

std::array<std::uint8_t, 32> sha256(const void* data, std::size_t length) {
    const Sha256Pointer context = sha256Create();
    return oneShot<Sha256Context, 32>(context.get(), data, length, &sha256Update, &sha256Final);
}

std::array<std::uint8_t, 20> sha1(const void* data, std::size_t length) {
    const Sha1Pointer context = sha1Create();
    return oneShot<Sha1Context, 20>(context.get(), data, length, &sha1Update, &sha1Final);
}

std::array<std::uint8_t, 16> md5(const void* data, std::size_t length) {
    const Md5Pointer context = md5Create();
    return oneShot<Md5Context, 16>(context.get(), data, length, &md5Update, &md5Final);
}

bool constantTimeEqual(const void* a, const void* b, std::size_t length) {
    // CRYPTO_memcmp tells only equal from different; its result gives no order as memcmp's does.
    return CRYPTO_memcmp(a, b, length) == 0;
}

}  // namespace platform::crypto
