#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/HashString.h"

namespace {

using engine::renderer::hashString;

// Published MurmurHash3 x86_32 values with seed 0.
TEST(HashString, IsMurmurHash3OfTheBytesWithSeedZero) {
    struct Case {
        const char* text;
        std::uint32_t hash;
    };
    for (const Case& c : {Case{"", 0x00000000U}, Case{"hello", 0x248bfa47U},
                          Case{"The quick brown fox jumps over the lazy dog", 0x2e4ff723U}}) {
        EXPECT_EQ(hashString(c.text), c.hash) << c.text;
        EXPECT_EQ(hashString(std::string(c.text)), c.hash) << c.text;
    }
    EXPECT_EQ(hashString(static_cast<const char*>(nullptr)), 0U);
    // The string form hashes every byte; the C-string form stops at the first zero.
    const std::string withZero("hello\0world", 11);
    EXPECT_NE(hashString(withZero), hashString(withZero.c_str()));
    EXPECT_EQ(hashString(withZero.c_str()), 0x248bfa47U);
}

}  // namespace
