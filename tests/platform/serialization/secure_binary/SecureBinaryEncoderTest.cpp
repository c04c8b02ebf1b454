/*
 * Checks the 44 bytes that the encoder keeps ahead of its payload. They are zero until a signing
 * succeeds, which fills in a digest, the time in milliseconds and a random word. Payload writes go
 * behind them, so the positions returned by the encode calls include the header. One test has
 * Python read the finished bytes, which checks the layout without the project's own decoder.
 */
#include <algorithm>
#include <array>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/time.h>

#include "platform/serialization/secure_binary/SecureBinaryEncoder.h"
#include "tests/platform/serialization/binary/ValueTable.h"
#include "tests/support/Python.h"

namespace {

using platform::serialization::SecureBinaryEncoder;
using platform::serialization::secureHeaderLength;

// Gives milliseconds since the Unix epoch and drops the rest: 5 seconds and 250999 microseconds
// give 5000 + 250 = 5250. The seconds are widened to 64 bits before the multiplication, so a
// narrower time type cannot overflow.
std::int64_t nowMilliseconds() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

std::vector<std::uint8_t> key64(std::uint8_t seed) {
    std::vector<std::uint8_t> key(64);
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The sum is cut to 8 bits and wraps: with seed 7, index 7 gives 7 + 259 = 266, stored as
        // 10.
        key[i] = static_cast<std::uint8_t>(seed + 37 * i);
    }
    return key;
}

TEST(SecureBinaryEncoder, PayloadFollowsAReservedHeader) {
    SecureBinaryEncoder encoder;
    EXPECT_EQ(secureHeaderLength, 44U);
    EXPECT_EQ(encoder.getBuffer(), std::vector<std::uint8_t>(44, 0));
    // The header's 44 bytes plus 4 make 48, and the string's length and letters add 4 + 3 to reach
    // 55.
    EXPECT_EQ(encoder.encodeUInt32(1), 48U);
    EXPECT_EQ(encoder.encodeString("ios"), 55U);
}

// Python recomputes the digest from the key and the stored bytes and reads the header's fields.
TEST(SecureBinaryEncoder, HeaderMatchesPythonHashlib) {
    const std::vector<std::uint8_t> key = key64(7);
    SecureBinaryEncoder encoder;
    encoder.encodeUInt32(1);
    encoder.encodeString("sword of the hills");
    encoder.encodeInt64(-42);
    // The clock is read on both sides of sign(), so the stored time must lie between the two. The
    // bounds are inclusive because all three may fall in the same millisecond.
    const std::int64_t before = nowMilliseconds();
    ASSERT_TRUE(encoder.sign(key));
    const std::int64_t after = nowMilliseconds();
    const std::vector<std::uint8_t>& file = encoder.getBuffer();

    // The script uses fixed offsets: digest at 0 to 31, time at 32 to 39, payload from 44. The
    // word at 40 to 43 is random, so it enters the digest but is not compared with a value.
    const std::string output = kr::test::runPython(
        "import hashlib, struct\n"
        "key = bytes.fromhex('" +
        kr::test::hexOf(key) +
        "')\n"
        "data = bytes.fromhex('" +
        kr::test::hexOf(file) +
        "')\n"
        "print(hashlib.sha256(key + data[32:]).digest() == data[:32])\n"
        "print(struct.unpack('<q', data[32:40])[0])\n"
        "print(data[44:] == struct.pack('<I', 1) + struct.pack('<I', 18) + b'sword of the hills' + "
        "struct.pack('<q', -42))\n");
    std::istringstream lines(output);
    std::string digestMatches;
    std::int64_t stamp = 0;
    std::string payloadMatches;
    // Extraction splits at white space, so the three printed lines fill the variables in order. A
    // missing line leaves its string empty, and the comparison with "True" fails.
    lines >> digestMatches >> stamp >> payloadMatches;
    EXPECT_EQ(digestMatches, "True");
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(payloadMatches, "True");
}

TEST(SecureBinaryEncoder, EachSignatureDrawsAFreshWord) {
    const std::vector<std::uint8_t> key = key64(1);
    // Fixed-size words: GCC 12 at -O3 misreads the comparison of vectors in a set as an overread.
    std::set<std::array<std::uint8_t, 4>> words;
    for (int i = 0; i < 4; ++i) {
        // Key and payload are the same in each round, and a new encoder starts from an empty
        // header, so a differing word can come only from the signing.
        SecureBinaryEncoder encoder;
        encoder.encodeUInt8(9);
        ASSERT_TRUE(encoder.sign(key));
        const std::vector<std::uint8_t>& file = encoder.getBuffer();
        ASSERT_GE(file.size(), 44U);
        std::array<std::uint8_t, 4> word{};
        // The word lies between the time and the payload. copy_n does not check bounds, so the
        // size is asserted before it.
        std::copy_n(file.begin() + 40, word.size(), word.begin());
        words.insert(word);
    }
    // Four equal draws from a real random source would be a one in 2^96 event.
    EXPECT_GT(words.size(), 1U);
}

TEST(SecureBinaryEncoder, RefusesAMissingKey) {
    SecureBinaryEncoder encoder;
    encoder.encodeUInt8(1);
    // A length of 64 does not make up for the null pointer. The refused call also has to leave the
    // header as it was, which the comparison of the first 44 bytes checks without the payload byte
    // behind them.
    EXPECT_FALSE(encoder.sign(nullptr, 64));
    EXPECT_EQ(std::vector<std::uint8_t>(encoder.getBuffer().begin(), encoder.getBuffer().begin() + 44),
              std::vector<std::uint8_t>(44, 0));
}

}  // namespace
