#include "engine/files/MD5.h"

#include <algorithm>
#include <vector>

#include <openssl/evp.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/File.h"

namespace engine {

struct MD5::Context {
    EVP_MD_CTX* md = nullptr;
    bool ready = false;

    void start() {
        ready = md != nullptr && EVP_DigestInit_ex(md, EVP_md5(), nullptr) == 1;
        if (!ready) {
            dbg::print("MD5::MD5 - WARNING - libcrypto could not set up the digest");
        }
    }
};

MD5::MD5() : m_context(std::make_unique<Context>()) {
    m_context->md = EVP_MD_CTX_new();
    m_context->start();
}

MD5::~MD5() {
    EVP_MD_CTX_free(m_context->md);
}

void MD5::update(const void* data, std::size_t length) {
    if (m_context->ready && length > 0 && EVP_DigestUpdate(m_context->md, data, length) != 1) {
        m_context->ready = false;
    }
}

void MD5::finish(std::uint8_t (&out)[kDigestLength]) {
    std::fill(std::begin(out), std::end(out), std::uint8_t{0});
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int written = 0;
    if (!m_context->ready || EVP_DigestFinal_ex(m_context->md, digest, &written) != 1 ||
        written != kDigestLength) {
        dbg::print("MD5::finish - WARNING - libcrypto could not finish the digest");
    } else {
        std::copy(digest, digest + kDigestLength, out);
    }
    m_context->start();
}

MD5::Digest MD5::finish() {
    std::uint8_t bytes[kDigestLength];
    finish(bytes);
    Digest digest{};
    std::copy(std::begin(bytes), std::end(bytes), digest.begin());
    return digest;
}

MD5::Digest md5Digest(std::span<const std::uint8_t> bytes) {
    MD5 md5;
    md5.update(bytes.data(), bytes.size());
    return md5.finish();
}

MD5::Digest md5Digest(File& file) {
    std::vector<std::uint8_t> bytes;
    file.readAll(bytes);
    return md5Digest(bytes);
}

}  // namespace engine
