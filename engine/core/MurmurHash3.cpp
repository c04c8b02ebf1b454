#include "engine/core/MurmurHash3.h"

namespace {

constexpr std::uint32_t rotl32(std::uint32_t x, int r) {
    return (x << r) | (x >> (32 - r));
}

constexpr std::uint32_t fmix32(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6BU;
    h ^= h >> 13;
    h *= 0xC2B2AE35U;
    h ^= h >> 16;
    return h;
}

constexpr std::uint32_t kC1 = 0xCC9E2D51U;
constexpr std::uint32_t kC2 = 0x1B873593U;

}  // namespace

void MurmurHash3_x86_32(const void* data, std::int32_t length, std::uint32_t seed, std::uint32_t* out) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::uint32_t len = length > 0 ? static_cast<std::uint32_t>(length) : 0U;
    const std::uint32_t blocks = len / 4;
    std::uint32_t h1 = seed;

    for (std::uint32_t i = 0; i < blocks; ++i) {
        const unsigned char* b = bytes + std::size_t{i} * 4;
        // Assembled byte by byte: the blocks are little-endian whatever the host, and need no alignment.
        std::uint32_t k1 = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                           (static_cast<std::uint32_t>(b[2]) << 16) |
                           (static_cast<std::uint32_t>(b[3]) << 24);
        k1 *= kC1;
        k1 = rotl32(k1, 15);
        k1 *= kC2;
        h1 ^= k1;
        h1 = rotl32(h1, 13);
        h1 = h1 * 5 + 0xE6546B64U;
    }

    const unsigned char* tail = bytes + std::size_t{blocks} * 4;
    std::uint32_t k1 = 0;
    switch (len & 3U) {
        case 3:
            k1 ^= static_cast<std::uint32_t>(tail[2]) << 16;
            [[fallthrough]];
        case 2:
            k1 ^= static_cast<std::uint32_t>(tail[1]) << 8;
            [[fallthrough]];
        case 1:
            k1 ^= tail[0];
            k1 *= kC1;
            k1 = rotl32(k1, 15);
            k1 *= kC2;
            h1 ^= k1;
            break;
        default:
            break;
    }

    h1 ^= len;
    *out = fmix32(h1);
}
