#pragma once
// The address of every asset: scheme "://" path. The scheme names a mounted asset database or a
// resource family, the path the asset inside it. Both parts are plain bytes: no case folding,
// trimming or decoding of escapes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class URI {
public:
    URI() = default;
    // Parsed at the first "://"; a text without one gives an invalid URI with both parts empty.
    // Implicit: URIs are written as texts.
    URI(const char* text);
    URI(const std::string& text);
    URI(std::string scheme, std::string path);

    [[nodiscard]] const std::string& scheme() const { return m_scheme; }
    [[nodiscard]] const std::string& path() const { return m_path; }
    void setScheme(std::string scheme) { m_scheme = std::move(scheme); }
    void setPath(std::string path) { m_path = std::move(path); }

    // scheme "://" path; what log texts print and what stands for the URI as one string.
    [[nodiscard]] std::string getURI() const;
    // The bytes after the path's last dot, when they run to the end of the path ("dir.old/file" gives
    // "old/file"); empty otherwise.
    [[nodiscard]] std::string getExtension() const;
    [[nodiscard]] bool isValid() const { return !m_scheme.empty() && !m_path.empty(); }

    // Byte-wise, scheme first: the order of maps keyed by URI.
    [[nodiscard]] bool operator==(const URI& other) const = default;
    [[nodiscard]] bool operator<(const URI& other) const {
        const int byScheme = m_scheme.compare(other.m_scheme);
        return byScheme != 0 ? byScheme < 0 : m_path.compare(other.m_path) < 0;
    }

private:
    std::string m_scheme;
    std::string m_path;
};

// MurmurHash3 (x86, 32-bit) of the scheme with seed 0, then of the path seeded with that result.
[[nodiscard]] std::uint32_t hash_value(const URI& uri);

}  // namespace engine

template <>
struct std::hash<engine::URI> {
    std::size_t operator()(const engine::URI& uri) const noexcept { return engine::hash_value(uri); }
};
