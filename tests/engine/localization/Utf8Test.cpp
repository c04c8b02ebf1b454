#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/localization/Utf8.h"
#include "tests/support/Python.h"

namespace {

using engine::localization::decodeUtf8;

struct Decoded {
    std::vector<std::uint32_t> code_points;
    bool whole = false;
};

Decoded decode(const std::string& bytes) {
    Decoded result;
    result.whole = decodeUtf8(bytes, result.code_points);
    return result;
}

// The boundaries of the standard's table of well-formed sequences, each side of every lead byte's
// second-byte range, cut-off sequences and the code points they stand for.
TEST(Utf8Test, DecodesWellFormedPrefixAtTheTableBoundaries) {
    struct Case {
        std::string bytes;
        std::vector<std::uint32_t> code_points;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"", {}, true},
        {"A\x7F", {0x41, 0x7F}, true},
        {"\xC2\x80\xDF\xBF", {0x80, 0x7FF}, true},
        {"a\xC0\xAF", {0x61}, false},  // overlong two-byte form
        {"a\xC1\xBF", {0x61}, false},  // overlong
        {"\xE0\xA0\x80\xE0\xBF\xBF", {0x800, 0xFFF}, true},
        {"\xE0\x9F\xBF", {}, false},  // overlong three-byte form
        {"\xED\x9F\xBF", {0xD7FF}, true},
        {"x\xED\xA0\x80y", {0x78}, false},  // a surrogate
        {"\xEE\x80\x80\xEF\xBF\xBF", {0xE000, 0xFFFF}, true},
        {"\xF0\x90\x80\x80", {0x10000}, true},
        {"\xF0\x8F\xBF\xBF", {}, false},  // overlong four-byte form
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}, true},
        {"\xF4\x90\x80\x80", {}, false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", {}, false},
        {"ok\xE2\x82", {0x6F, 0x6B}, false},      // cut off by the end
        {"ok\xE2\x82\x41", {0x6F, 0x6B}, false},  // continuation missing
        {"\x80", {}, false},                      // lone continuation byte
        {"\xC3\xA9t\xC3\xA9", {0xE9, 0x74, 0xE9}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kr::test::toHex(c.bytes.data(), c.bytes.size()));
        const Decoded decoded = decode(c.bytes);
        EXPECT_EQ(decoded.code_points, c.code_points);
        EXPECT_EQ(decoded.whole, c.whole);
    }
}

// Python's strict decoder follows the same table; where it stops, so must we, with the same code
// points before that place.
TEST(Utf8Test, AgreesWithPythonOnRandomBytes) {
    std::mt19937 random(65);
    // Bytes around every boundary of the table, so that most sequences are nearly well-formed.
    const std::vector<unsigned char> pool = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                             0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                             0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    std::vector<std::string> inputs;
    for (int i = 0; i < 400; ++i) {
        std::string bytes;
        const int length = static_cast<int>(random() % 9);
        for (int k = 0; k < length; ++k) {
            bytes.push_back(static_cast<char>(pool[random() % pool.size()]));
        }
        inputs.push_back(bytes);
    }
    std::string script =
        "import sys\n"
        "for h in sys.stdin.read().split():\n"
        "    b = bytes.fromhex(h[1:])\n"
        "    try:\n"
        "        t, whole = b.decode('utf-8'), 1\n"
        "    except UnicodeDecodeError as e:\n"
        "        t, whole = b[:e.start].decode('utf-8'), 0\n"
        "    print(whole, ' '.join(str(ord(c)) for c in t))\n";
    std::string input;
    for (const std::string& bytes : inputs) {
        input += "x" + kr::test::toHex(bytes.data(), bytes.size()) + "\n";
    }
    script = "import io, sys\nsys.stdin = io.StringIO('''" + input + "''')\n" + script;
    std::istringstream expected(kr::test::runPython(script));
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(kr::test::toHex(bytes.data(), bytes.size()));
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        std::istringstream fields(line);
        int whole = 0;
        fields >> whole;
        std::vector<std::uint32_t> codePoints;
        for (std::uint32_t c = 0; fields >> c;) {
            codePoints.push_back(c);
        }
        const Decoded decoded = decode(bytes);
        EXPECT_EQ(decoded.whole, whole == 1);
        EXPECT_EQ(decoded.code_points, codePoints);
    }
}

}  // namespace
