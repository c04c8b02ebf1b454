#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/files/LocalFile.h"
#include "engine/files/MD5.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

std::string hex(const engine::MD5::Digest& digest) {
    return kr::test::toHex(digest.data(), digest.size());
}

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The test suite of RFC 1321, whole and fed in pieces of every size from 1 to 7.
TEST(MD5, GivesTheDigestsOfTheReferenceSuite) {
    const std::pair<std::string, std::string> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    engine::MD5 md5;
    for (const auto& [text, digest] : suite) {
        EXPECT_EQ(hex(engine::md5Digest(bytes(text))), digest) << text;
        for (std::size_t piece = 1; piece <= 7; ++piece) {
            for (std::size_t at = 0; at < text.size(); at += piece) {
                md5.update(text.data() + at, std::min(piece, text.size() - at));
            }
            // finish starts the context over, so the next round needs no new object.
            EXPECT_EQ(hex(md5.finish()), digest) << text << " in pieces of " << piece;
        }
        md5.update(text);
        std::uint8_t out[engine::MD5::kDigestLength];
        md5.finish(out);
        EXPECT_EQ(
            hex(engine::MD5::Digest{out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8],
                                    out[9], out[10], out[11], out[12], out[13], out[14], out[15]}),
            digest);
    }
}

TEST(MD5, DigestsAWholeFileAsMd5sumDoes) {
    kr::test::TempDir dir;
    std::string content;
    for (int i = 0; i < 100000; ++i) {
        content.push_back(static_cast<char>((i * 7919) >> 3));
    }
    const std::string path = dir.write("data.bin", content);
    const auto md5sum = kr::test::runCommand("md5sum " + kr::test::shellQuote(path));
    ASSERT_EQ(md5sum.exit_code, 0);
    engine::LocalFileImpl file(engine::URI("db", "data.bin"), path);
    EXPECT_EQ(hex(engine::md5Digest(file)), md5sum.output.substr(0, 32));
    engine::LocalFileImpl missing(engine::URI("db", "none"), dir.file("none"));
    EXPECT_EQ(hex(engine::md5Digest(missing)), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
