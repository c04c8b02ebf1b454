/*
 * Compares hmacSha256 with Python's hmac module for several key and message lengths, and checks
 * that secureRandomBytes fills buffers with differing bytes. Both sides build the same key and
 * message from a formula, so only the lengths are passed to the Python script.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crypto/Hmac.h"
#include "tests/support/Python.h"

namespace {

using platform::crypto::hmacSha256;

// Keys and messages around the block size (64 bytes), where HMAC hashes a long key first; Python's
// hmac module gives the reference.
TEST(Hmac, MatchesPythonsHmacAroundTheBlockSize) {
    struct Case {
        std::size_t key;
        std::size_t data;
    };
    // Keys of 63 and 64 bytes fit the block, while 65 and 200 are hashed first. Length 0 covers an
    // empty key and an empty message.
    const std::vector<Case> cases = {{0, 0}, {1, 3}, {32, 100}, {63, 64}, {64, 0}, {65, 1000}, {200, 7}};
    for (const Case& c : cases) {
        std::string key(c.key, '\0');
        std::string data(c.data, '\0');
        for (std::size_t i = 0; i < key.size(); ++i) {
            // The cast keeps the low byte, as % 256 does in the script: i = 37 gives 260, stored
            // as 4.
            key[i] = static_cast<char>(i * 7 + 1);
        }
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<char>(i * 13 + 5);
        }
        const auto mac = hmacSha256(key.data(), key.size(), data.data(), data.size());
        ASSERT_TRUE(mac);
        const std::string expected = kr::test::runPython(
            "import hmac, hashlib\n"
            "key = bytes((i * 7 + 1) % 256 for i in range(" +
            std::to_string(c.key) +
            "))\n"
            "data = bytes((i * 13 + 5) % 256 for i in range(" +
            std::to_string(c.data) +
            "))\n"
            "print(hmac.new(key, data, hashlib.sha256).hexdigest(), end='')\n");
        EXPECT_EQ(kr::test::toHex(mac->data(), mac->size()), expected) << c.key << " " << c.data;
    }
}

TEST(Hmac, RandomBytesFillTheBufferAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        // Four equal draws of 33 random bytes are practically impossible, so a repeat means the
        // buffer was not filled.
        std::vector<std::uint8_t> bytes(33, 0);
        ASSERT_TRUE(platform::crypto::secureRandomBytes(bytes.data(), bytes.size()));
        seen.insert(kr::test::toHex(bytes.data(), bytes.size()));
    }
    EXPECT_EQ(seen.size(), 4U);
    EXPECT_TRUE(platform::crypto::secureRandomBytes(nullptr, 0));
}

}  // namespace
