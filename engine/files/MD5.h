#pragma once
// MD5 digests (RFC 1321), computed by platform::crypto over libcrypto: incremental, or in one step of
// a byte range or of a whole file. The digest is 16 raw bytes. MD5 serves to notice changed content, not to
// resist someone who crafts it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace engine {

class File;

class MD5 {
public:
    static constexpr std::size_t kDigestLength = 16;
    using Digest = std::array<std::uint8_t, kDigestLength>;

    MD5();
    MD5(const MD5&) = delete;
    MD5& operator=(const MD5&) = delete;
    ~MD5();

    void update(const void* data, std::size_t length);
    void update(const std::string& bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything fed since creation or the last finish; the context then starts over.
    // All zero bytes only when libcrypto fails, which it reports.
    void finish(std::uint8_t (&out)[kDigestLength]);
    [[nodiscard]] Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

[[nodiscard]] MD5::Digest md5Digest(std::span<const std::uint8_t> bytes);
// Of the file's whole content as its readAll gives it (nothing for a file that cannot be read).
[[nodiscard]] MD5::Digest md5Digest(File& file);

}  // namespace engine
