#pragma once
// SHA-256, SHA-1 and MD5 digests over OpenSSL's libcrypto. MD5 is here only for formats that are
// defined with it (RFC 1321); nothing new should rely on it.
//
// A context is created, fed any number of times, finished into a caller's buffer and destroyed; the
// pointer types destroy it on their own.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::crypto {

struct Sha256Context;
struct Sha1Context;
struct Md5Context;

void sha256Destroy(Sha256Context* context);
void sha1Destroy(Sha1Context* context);
void md5Destroy(Md5Context* context);

struct Sha256ContextDeleter {
    void operator()(Sha256Context* context) const { sha256Destroy(context); }
};
struct Sha1ContextDeleter {
    void operator()(Sha1Context* context) const { sha1Destroy(context); }
};
using Sha256Pointer = std::unique_ptr<Sha256Context, Sha256ContextDeleter>;
struct Md5ContextDeleter {
    void operator()(Md5Context* context) const { md5Destroy(context); }
};
using Sha1Pointer = std::unique_ptr<Sha1Context, Sha1ContextDeleter>;
using Md5Pointer = std::unique_ptr<Md5Context, Md5ContextDeleter>;

[[nodiscard]] constexpr unsigned int sha256DigestLength() {
    return 32;
}
[[nodiscard]] constexpr unsigned int sha1DigestLength() {
    return 20;
}
[[nodiscard]] constexpr unsigned int md5DigestLength() {
    return 16;
}

// Null only when libcrypto cannot set up the digest.
[[nodiscard]] Sha256Pointer sha256Create();
void sha256Update(Sha256Context& context, const void* data, unsigned int length);
// False, writing nothing, when outLength is below 32 or the digest cannot be finished. The context is
// finished but not freed.
[[nodiscard]] bool sha256Final(std::uint8_t* out, unsigned int outLength, Sha256Context& context);

[[nodiscard]] Sha1Pointer sha1Create();
void sha1Update(Sha1Context& context, const void* data, unsigned int length);
// False, writing nothing, when outLength is below 20 or the digest cannot be finished.
[[nodiscard]] bool sha1Final(std::uint8_t* out, unsigned int outLength, Sha1Context& context);

[[nodiscard]] Md5Pointer md5Create();
void md5Update(Md5Context& context, const void* data, unsigned int length);
// False, writing nothing, when outLength is below 16 or the digest cannot be finished.
[[nodiscard]] bool md5Final(std::uint8_t* out, unsigned int outLength, Md5Context& context);

// One-shot forms; all zero bytes only when libcrypto fails.
[[nodiscard]] std::array<std::uint8_t, 32> sha256(const void* data, std::size_t length);
[[nodiscard]] std::array<std::uint8_t, 20> sha1(const void* data, std::size_t length);
[[nodiscard]] std::array<std::uint8_t, 16> md5(const void* data, std::size_t length);

// Equality of two byte runs in a time that depends only on their length.
[[nodiscard]] bool constantTimeEqual(const void* a, const void* b, std::size_t length);

}  // namespace platform::crypto
