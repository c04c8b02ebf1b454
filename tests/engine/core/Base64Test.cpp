#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Base64.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

namespace base64 = engine::base64;

// Deterministic bytes that reach every value over a long enough run.
std::string bytesOfLength(std::size_t n) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>((i * 167 + 13) & 0xFF);
    }
    return bytes;
}

std::string allByteValues() {
    std::string bytes(256, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i);
    }
    return bytes;
}

std::vector<std::string> inputs() {
    std::vector<std::string> all = {"abc", "a", "ab", allByteValues()};
    for (const std::size_t n : {0, 1, 2, 3, 4, 52, 53, 54, 55, 107, 108, 200}) {
        all.push_back(bytesOfLength(n));
    }
    return all;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// Encodes into a buffer of exactly the needed size, surrounded by guard bytes that must survive.
std::string encoded(const std::string& data, int mode) {
    std::string buffer(4 * data.size() + 64, '#');
    std::size_t size = buffer.size() - 8;
    EXPECT_TRUE(base64::encodeWithMode(data.data(), data.size(), buffer.data() + 8, size, mode));
    EXPECT_EQ(buffer.substr(0, 8), "########");
    EXPECT_EQ(buffer.find_first_not_of('#', 8 + size), std::string::npos) << "wrote past its size";
    return buffer.substr(8, size);
}

TEST(Base64, AgreesWithPython) {
    const std::vector<std::string> table = inputs();
    std::string script = "import base64\nfor h in [\n";
    for (const std::string& data : table) {
        script += "    '" + hex(data) + "',\n";
    }
    script += "]:\n    print(base64.b64encode(bytes.fromhex(h)).decode())\n";
    std::istringstream python(kr::test::runPython(script));

    for (const std::string& data : table) {
        SCOPED_TRACE("bytes: " + hex(data));
        std::string expected;
        ASSERT_TRUE(static_cast<bool>(std::getline(python, expected)));
        EXPECT_EQ(encoded(data, base64::NoLineBreaks), expected);
        EXPECT_EQ(base64::encodedLength(data.size()), static_cast<std::int32_t>(expected.size()));

        std::string viaEncode(expected.size(), '\0');
        std::size_t size = viaEncode.size();
        ASSERT_TRUE(base64::encode(data.data(), data.size(), viaEncode.data(), size));
        EXPECT_EQ(size, expected.size());
        EXPECT_EQ(viaEncode, expected);
    }
}

TEST(Base64, KnownLengthsAndVectors) {
    EXPECT_EQ(base64::encodedLength(0), 0);
    EXPECT_EQ(base64::encodedLength(1), 4);
    EXPECT_EQ(base64::encodedLength(2), 4);
    EXPECT_EQ(base64::encodedLength(3), 4);
    EXPECT_EQ(base64::encodedLength(4), 8);
    EXPECT_EQ(encoded("abc", base64::NoLineBreaks), "YWJj");
    EXPECT_EQ(encoded("a", base64::NoLineBreaks), "YQ==");
}

TEST(Base64, LineBreakModeMatchesBase64Wrapping) {
    const kr::test::TempDir dir;
    for (const std::string& data : inputs()) {
        SCOPED_TRACE("bytes: " + hex(data));
        const std::string path = dir.write("data", data);
        const kr::test::ProcessResult tool =
            kr::test::runCommand("base64 -w 72 " + kr::test::shellQuote(path));
        ASSERT_EQ(tool.exit_code, 0);
        std::string expected;
        for (const char c : tool.output) {
            expected += c == '\n' ? "\r\n" : std::string(1, c);
        }
        // base64 ends every non-empty output with a line break; ours breaks only after a full line of
        // 72 characters, so a shorter last line has none.
        const std::size_t characters = 4 * ((data.size() + 2) / 3);
        if (characters % 72 != 0) {
            ASSERT_GE(expected.size(), 2U);
            ASSERT_EQ(expected.substr(expected.size() - 2), "\r\n");
            expected.resize(expected.size() - 2);
        }
        EXPECT_EQ(encoded(data, base64::LineBreaks), expected);
    }

    // 52 bytes fill one line exactly, padding included.
    const std::string line = encoded(bytesOfLength(52), base64::LineBreaks);
    ASSERT_EQ(line.size(), 74U);
    EXPECT_EQ(line.substr(70), "==\r\n");
}

TEST(Base64, TooSmallBufferIsLeftUntouched) {
    for (const int mode : {base64::NoLineBreaks, base64::LineBreaks}) {
        for (const std::size_t n : {1, 3, 54, 55}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(n) + " bytes");
            const std::string data = bytesOfLength(n);
            const std::size_t needed = encoded(data, mode).size();
            std::string buffer(needed, '#');
            std::size_t size = needed - 1;
            EXPECT_FALSE(base64::encodeWithMode(data.data(), data.size(), buffer.data(), size, mode));
            EXPECT_EQ(size, needed - 1);
            EXPECT_EQ(buffer, std::string(needed, '#'));
        }
    }
    std::size_t none = 0;
    EXPECT_TRUE(base64::encode(nullptr, 0, nullptr, none));
    EXPECT_EQ(none, 0U);
}

TEST(Base64, UnknownModeIsRefused) {
    char buffer[16] = {};
    std::size_t size = sizeof buffer;
    EXPECT_FALSE(base64::encodeWithMode("abc", 3, buffer, size, 2));
    EXPECT_EQ(size, sizeof buffer);
    EXPECT_EQ(buffer[0], '\0');
}

}  // namespace
