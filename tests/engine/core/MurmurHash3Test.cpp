#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/MurmurHash3.h"

namespace {

std::uint32_t murmur(const std::string& bytes, std::uint32_t seed) {
    std::uint32_t out = 0;
    MurmurHash3_x86_32(bytes.data(), static_cast<std::int32_t>(bytes.size()), seed, &out);
    return out;
}

TEST(MurmurHash3, PublishedVectors) {
    const struct {
        std::string bytes;
        std::uint32_t seed;
        std::uint32_t hash;
    } vectors[] = {
        {"", 0, 0},
        {"", 1, 0x514E28B7},
        {"", 0xFFFFFFFF, 0x81F16F39},
        {std::string("\0\0\0\0", 4), 0, 0x2362F9DE},
        {std::string("\0\0\0", 3), 0, 0x85F0B427},
        {std::string("\0\0", 2), 0, 0x30F4C306},
        {std::string("\0", 1), 0, 0x514E28B7},
        {"\xff\xff\xff\xff", 0, 0x76293B50},
        {"\x21\x43\x65\x87", 0, 0xF55B516B},
        {"\x21\x43\x65\x87", 0x5082EDEE, 0x2362F9DE},
        {"\x21\x43\x65", 0, 0x7E4A8634},
        {"\x21\x43", 0, 0xA0F7B07A},
        {"\x21", 0, 0x72661CF4},
        {"aaaa", 0x9747B28C, 0x5A97808A},
        {"aaa", 0x9747B28C, 0x283E0130},
        {"aa", 0x9747B28C, 0x5D211726},
        {"a", 0x9747B28C, 0x7FA09EA6},
        {"abcd", 0x9747B28C, 0xF0478627},
        {"abc", 0x9747B28C, 0xC84A62DD},
        {"ab", 0x9747B28C, 0x74875592},
        {"Hello, world!", 0x9747B28C, 0x24884CBA},
        {"\xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80", 0x9747B28C, 0xD58063C1},
        {std::string(256, 'a'), 0x9747B28C, 0x37405BDC},
        {"abc", 0, 0xB3DD93FA},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 0, 0xEE925B90},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(murmur(v.bytes, v.seed), v.hash) << "'" << v.bytes << "' seed " << v.seed;
    }
}

// The reference test suite's check: hash keys {0}, {0,1}, ... {0..254} with seeds 256 - length,
// then hash the 256 results; the published figure for the x86 32-bit variant is 0xB0F57EE3.
TEST(MurmurHash3, ReferenceVerificationValue) {
    std::uint8_t key[256];
    std::uint8_t hashes[4 * 256];
    for (int i = 0; i < 256; ++i) {
        key[i] = static_cast<std::uint8_t>(i);
        std::uint32_t h = 0;
        MurmurHash3_x86_32(key, i, static_cast<std::uint32_t>(256 - i), &h);
        for (int b = 0; b < 4; ++b) {
            hashes[i * 4 + b] = static_cast<std::uint8_t>(h >> (8 * b));
        }
    }
    std::uint32_t verification = 0;
    MurmurHash3_x86_32(hashes, sizeof hashes, 0, &verification);
    EXPECT_EQ(verification, 0xB0F57EE3U);
}

TEST(MurmurHash3, ReadsUnalignedBlocksAndIgnoresNegativeLengths) {
    const std::string text = "xThe quick brown fox";
    EXPECT_EQ(murmur(text.substr(1), 7), [&] {
        std::uint32_t h = 0;
        MurmurHash3_x86_32(text.data() + 1, static_cast<std::int32_t>(text.size() - 1), 7, &h);
        return h;
    }());
    std::uint32_t h = 1;
    MurmurHash3_x86_32("abc", -3, 0, &h);
    EXPECT_EQ(h, 0U);
}

}  // namespace
