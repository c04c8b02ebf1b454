/*
 * Splits asset addresses into scheme and path, joins them again, finds the path's extension by
 * regex and hashes both parts. Construction from text goes through split, which writes straight
 * into the members; the two-string constructor stores its parts unparsed.
 */
#include "engine/core/URI.h"

#include <utility>

#include "engine/core/MurmurHash3.h"
#include "engine/core/dbg/Print.h"
#include "engine/core/regex/CompiledRegex.h"

namespace engine {

namespace {

constexpr const char* kSeparator = "://";

void split(const std::string& text, std::string& scheme, std::string& path) {
    const std::size_t at = text.find(kSeparator);
    if (at == std::string::npos) {
        return;
    }
    scheme.assign(text, 0, at);
    path.assign(text, at + 3, std::string::npos);
}

}  // namespace

URI::URI(const char* text) {
    if (text != nullptr) {
        split(text, m_scheme, m_path);
    }
}

URI::URI(const std::string& text) {
    split(text, m_scheme, m_path);
}

URI::URI(std::string scheme, std::string path) : m_scheme(std::move(scheme)), m_path(std::move(path)) {}

std::string URI::getURI() const {
    return m_scheme + kSeparator + m_path;
}

std::string URI::getExtension() const {
    const char* error = nullptr;
    // The group excludes dots, so only the last dot can match: "a.tar.gz" gives "gz", while
    // "file." has nothing after its dot and gives no match.
    const regex::CompiledRegexPtr rx = regex::compile("\\.([^.]+)$", &error);
    if (!rx) {
        dbg::print("URI::getExtension - error compiling regex: '%s'", error);
        return {};
    }
    const char* text = m_path.data();
    regex::SubExp extension;
    const regex::Result found = regex::searchRange(*rx, text, text + m_path.size());
    if (found.gaveUp()) {
        dbg::print("URI::getExtension - WARNING - the search gave up on '%.80s': no extension",
                   m_path.c_str());
    }
    if (!found.matched() || !regex::getSubExp(*rx, 1, &extension) || extension.begin == nullptr) {
        return {};
    }
    return {extension.begin, static_cast<std::size_t>(extension.length)};
}

std::uint32_t hash_value(const URI& uri) {
    std::uint32_t schemeHash = 0;
    MurmurHash3_x86_32(uri.scheme().data(), static_cast<std::int32_t>(uri.scheme().size()), 0, &schemeHash);
    std::uint32_t hash = 0;
    // Seeding with the scheme's hash makes the result depend on both parts.
    MurmurHash3_x86_32(uri.path().data(), static_cast<std::int32_t>(uri.path().size()), schemeHash, &hash);
    return hash;
}

}  // namespace engine
