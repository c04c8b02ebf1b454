/*
 * Feeds bytes to a libcrypto digest context and collects the result. The one-step functions build
 * on the class: the file form reads everything into memory, then calls the span form, which runs
 * one update and one finish. A context is ready from construction, and finish prepares the next
 * one.
 */
#include "engine/files/MD5.h"

#include <algorithm>
#include <vector>

#include "engine/core/dbg/Print.h"
#include "engine/files/File.h"
#include "platform/crypto/Digest.h"

namespace engine {

struct MD5::Context {
    platform::crypto::Md5Pointer md;
    bool ready = false;

    // Replaces any earlier context with a new one; ready stays false when creation fails.
    void start() {
        md = platform::crypto::md5Create();
        ready = md != nullptr;
    }
};

MD5::MD5() : m_context(std::make_unique<Context>()) {
    m_context->start();
}

MD5::~MD5() = default;

void MD5::update(const void* data, std::size_t length) {
    // Without a context the data is dropped, and the failure shows when finish is called.
    if (!m_context->ready) {
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The length goes down as an unsigned int, so larger input is split: 2.5 GiB goes in as 1, 1
    // and 0.5 GiB.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    while (length > 0) {
        const std::size_t n = std::min(length, kChunk);
        platform::crypto::md5Update(*m_context->md, bytes, static_cast<unsigned int>(n));
        bytes += n;
        length -= n;
    }
}

void MD5::finish(std::uint8_t (&out)[kDigestLength]) {
    if (!m_context->ready || !platform::crypto::md5Final(out, kDigestLength, *m_context->md)) {
        std::fill(std::begin(out), std::end(out), std::uint8_t{0});
        dbg::print("MD5::finish - WARNING - libcrypto could not make the digest");
    }
    // Runs after a failure too, so one failed digest does not keep the object from making the
    // next.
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
