#include "engine/renderer/HashString.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/MurmurHash3.h"

namespace engine::renderer {

namespace {
std::uint32_t hashBytes(const char* bytes, std::size_t length) {
    // MurmurHash3 takes a 32-bit length; no name comes near it, and a longer text hashes its prefix.
    const auto clamped = static_cast<std::int32_t>(
        std::min<std::size_t>(length, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
    std::uint32_t hash = 0;
    MurmurHash3_x86_32(bytes, clamped, 0, &hash);
    return hash;
}
}  // namespace

std::uint32_t hashString(const std::string& text) {
    return hashBytes(text.data(), text.size());
}

std::uint32_t hashString(const char* text) {
    return text == nullptr ? 0 : hashBytes(text, std::strlen(text));
}

}  // namespace engine::renderer
