/*
 * Checks the SHA-256, SHA-1 and MD5 functions against the openssl command line tool, against fixed
 * digests and at their buffer limits. Each input is written to a temporary file for openssl, then
 * hashed in memory twice: in pieces through create, update and final, and in one call. Both
 * results are compared as lowercase hex with what openssl printed. The openssl program has to be
 * on the path for the first test; the others need only the library.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "platform/crypto/Digest.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform::crypto;

std::string hexOf(const std::uint8_t* bytes, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// What `openssl dgst` prints for the file, digest only.
std::string opensslDigest(const char* algorithm, const std::string& path) {
    // With -r openssl prints the digest first and the file name after it, so the first word read
    // below is the digest.
    const kr::test::ProcessResult result =
        kr::test::runCommand(std::string("openssl dgst -") + algorithm + " -r " + kr::test::shellQuote(path));
    EXPECT_EQ(result.exit_code, 0);
    std::istringstream words(result.output);
    std::string digest;
    words >> digest;
    return digest;
}

// A fixed seed makes the bytes repeatable, so a failure can be reproduced from the length alone.
// The unsigned arithmetic wraps modulo 2^32, and the top byte is taken because the low bits of
// such a generator repeat after short periods.
std::string inputOf(std::size_t length) {
    std::string data(length, '\0');
    std::uint32_t state = 12345;
    for (char& c : data) {
        state = state * 1103515245U + 12345U;
        c = static_cast<char>(state >> 24);
    }
    return data;
}

// Fed in uneven pieces, so that the streaming path is what is compared.
template <class Pointer, class Update, class Final>
std::string streamed(Pointer context, Update update, Final final, unsigned int digestLength,
                     const std::string& data) {
    EXPECT_TRUE(context);
    std::size_t at = 0;
    // The pieces grow as 1, 4, 13, 40, 121 and so on, cut to what is left. A 64 byte input goes in
    // as 1, 4, 13, 40 and 6. An empty input skips the loop, so final then runs on a context that
    // was never updated.
    std::size_t piece = 1;
    while (at < data.size()) {
        const std::size_t n = std::min(piece, data.size() - at);
        update(*context, data.data() + at, static_cast<unsigned int>(n));
        at += n;
        piece = piece * 3 + 1;
    }
    std::vector<std::uint8_t> out(digestLength);
    EXPECT_TRUE(final(out.data(), digestLength, *context));
    return hexOf(out.data(), out.size());
}

TEST(Digest, EqualsOpensslDgst) {
    kr::test::TempDir dir;
    // All three algorithms work on 64 byte blocks, so 63, 64 and 65 sit on either side of a full
    // block. 200003 is 3125 blocks and 3 bytes over.
    const std::vector<std::string> inputs = {"",          "abc",       inputOf(1),    inputOf(63),
                                             inputOf(64), inputOf(65), inputOf(1000), inputOf(200003)};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string& data = inputs[i];
        SCOPED_TRACE("input of " + std::to_string(data.size()) + " bytes");
        const std::string path = dir.write("input" + std::to_string(i), data);
        const std::string sha256Hex = opensslDigest("sha256", path);
        const std::string sha1Hex = opensslDigest("sha1", path);
        const std::string md5Hex = opensslDigest("md5", path);
        // A wrong length means that openssl gave no usable digest, so the test stops before
        // comparing against it.
        ASSERT_EQ(sha256Hex.size(), 64U);
        ASSERT_EQ(sha1Hex.size(), 40U);
        ASSERT_EQ(md5Hex.size(), 32U);

        EXPECT_EQ(streamed(sha256Create(), &sha256Update, &sha256Final, 32, data), sha256Hex);
        EXPECT_EQ(streamed(sha1Create(), &sha1Update, &sha1Final, 20, data), sha1Hex);
        EXPECT_EQ(streamed(md5Create(), &md5Update, &md5Final, 16, data), md5Hex);
        const auto oneShot256 = sha256(data.data(), data.size());
        const auto oneShot1 = sha1(data.data(), data.size());
        EXPECT_EQ(hexOf(oneShot256.data(), 32), sha256Hex);
        EXPECT_EQ(hexOf(oneShot1.data(), 20), sha1Hex);
        const auto oneShotMd5 = md5(data.data(), data.size());
        EXPECT_EQ(hexOf(oneShotMd5.data(), 16), md5Hex);
    }
}

TEST(Digest, PublishedVectors) {
    const std::string abc = "abc";
    const auto a = sha256(abc.data(), abc.size());
    EXPECT_EQ(hexOf(a.data(), a.size()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const auto b = sha1(abc.data(), abc.size());
    EXPECT_EQ(hexOf(b.data(), b.size()), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // RFC 1321's test suite.
    const auto c = md5(abc.data(), abc.size());
    EXPECT_EQ(hexOf(c.data(), c.size()), "900150983cd24fb0d6963f7d28e17f72");
    // Empty input may come as a null pointer with length 0 and still has a digest.
    const auto d = md5(nullptr, 0);
    EXPECT_EQ(hexOf(d.data(), d.size()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Digest, FinalRefusesShortBuffersWithoutWriting) {
    EXPECT_EQ(sha256DigestLength(), 32U);
    EXPECT_EQ(sha1DigestLength(), 20U);
    EXPECT_EQ(md5DigestLength(), 16U);
    {
        const Sha256Pointer context = sha256Create();
        ASSERT_TRUE(context);
        sha256Update(*context, "abc", 3);
        // The filler shows any byte that a refused call writes.
        std::vector<std::uint8_t> out(32, 0xEE);
        EXPECT_FALSE(sha256Final(out.data(), 31, *context));
        EXPECT_EQ(out, std::vector<std::uint8_t>(32, 0xEE));
        // The refusal must leave the context as it was: the same context still yields the digest
        // of abc, which starts with BA.
        EXPECT_TRUE(sha256Final(out.data(), 32, *context));
        EXPECT_EQ(out[0], 0xBA);
    }
    {
        const Sha1Pointer context = sha1Create();
        ASSERT_TRUE(context);
        // One byte more than the digest needs, so that the last one shows whether final writes
        // past 20. Nothing is fed in, so the digest is that of empty input.
        std::vector<std::uint8_t> out(21, 0xEE);
        EXPECT_FALSE(sha1Final(out.data(), 19, *context));
        EXPECT_EQ(out, std::vector<std::uint8_t>(21, 0xEE));
        EXPECT_TRUE(sha1Final(out.data(), 20, *context));
        EXPECT_EQ(hexOf(out.data(), 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
        EXPECT_EQ(out[20], 0xEE);
    }
    {
        const Md5Pointer context = md5Create();
        ASSERT_TRUE(context);
        std::vector<std::uint8_t> out(16, 0xEE);
        EXPECT_FALSE(md5Final(out.data(), 15, *context));
        EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0xEE));
        EXPECT_TRUE(md5Final(out.data(), 16, *context));
        EXPECT_EQ(hexOf(out.data(), 16), "d41d8cd98f00b204e9800998ecf8427e");
    }
}

TEST(Digest, ConstantTimeEqual) {
    const std::uint8_t a[] = {1, 2, 3, 4};
    const std::uint8_t b[] = {1, 2, 3, 5};
    EXPECT_TRUE(constantTimeEqual(a, a, 4));
    EXPECT_FALSE(constantTimeEqual(a, b, 4));
    // The arrays differ only in the fourth byte, which a length of 3 leaves out.
    EXPECT_TRUE(constantTimeEqual(a, b, 3));
}

}  // namespace
