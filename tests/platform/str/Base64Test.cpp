/*
 * Compares the Base64 encoder and decoder with Python's base64 module and pins down the behaviour
 * that Python does not define. Inputs come from a repeatable byte generator, travel to a Python
 * script as hex, and the script's output is compared with the encoder's result before being fed
 * back through the decoder. The encoder's output length is fixed by the input length alone: it
 * reserves room for line breaks and a final NUL whether or not breaks are written, and the
 * expected strings here depend on that.
 */
#include <cstring>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/str/Base64.h"
#include "tests/support/Python.h"

namespace {

using namespace platform::str;

// A linear congruential generator whose unsigned arithmetic wraps, so a given seed gives the same
// bytes on every run and platform. The shift and the cast keep bits 23 to 30 of the state, since
// the low bits of such a generator repeat after short periods.
std::vector<std::uint8_t> bytesOf(std::size_t length, std::uint32_t seed) {
    std::vector<std::uint8_t> data(length);
    for (std::uint8_t& b : data) {
        seed = seed * 1103515245U + 12345U;
        b = static_cast<std::uint8_t>(seed >> 23);
    }
    return data;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Decodes from an exact-size heap copy, so that any look beyond the end trips the address sanitizer.
std::vector<std::uint8_t> decodeExact(const std::string& text) {
    const std::unique_ptr<char[]> exact(new char[text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    std::vector<std::uint8_t> out;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and so compiles
    // only in functions returning void.
    EXPECT_TRUE(base64Decode(exact.get(), static_cast<unsigned int>(text.size()), out));
    return out;
}

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(Base64, LengthsReserveLineBreaksAndATerminator) {
    // The length is four characters per started group of three bytes, two more per full line of
    // 72, and one for the NUL. For 52 bytes that is 72 + 2 + 1 = 75, while 51 bytes give 68 + 1 =
    // 69 with no full line. For 1000 bytes it is 1336 + 18 * 2 + 1 = 1373.
    const std::vector<std::pair<unsigned int, unsigned int>> encoded = {
        {0, 1},   {1, 5},   {2, 5},   {3, 5},     {4, 9},      {51, 69},
        {52, 75}, {54, 75}, {55, 79}, {108, 149}, {1000, 1373}};
    for (const auto& [n, length] : encoded) {
        EXPECT_EQ(base64EncodedLength(n), length) << n;
    }
    // Three bytes for each started group of four characters: an upper bound that ignores padding,
    // so 5 characters count as two groups and give 6.
    const std::vector<std::pair<unsigned int, unsigned int>> decoded = {
        {0, 0}, {1, 3}, {4, 3}, {5, 6}, {8, 6}};
    for (const auto& [n, length] : decoded) {
        EXPECT_EQ(base64DecodedLength(n), length) << n;
    }
    // The true length does not fit in 32 bits here; the result stays at the maximum instead of
    // wrapping round to a small number.
    EXPECT_EQ(base64EncodedLength(0xFFFFFFFFU), 0xFFFFFFFFU);
}

// Python's base64 is the reference; the line-broken form puts CR LF after every 72 characters.
TEST(Base64, EncodingEqualsPythonBase64) {
    std::vector<std::vector<std::uint8_t>> inputs;
    // The range covers every remainder modulo 3 and passes 54 and 108 bytes, where the first and
    // second lines of 72 characters become exactly full.
    for (std::size_t n = 0; n <= 150; ++n) {
        inputs.push_back(bytesOf(n, static_cast<std::uint32_t>(n)));
    }
    inputs.push_back(bytesOf(5000, 99));
    std::string script = "import base64\ninputs = [\n";
    for (const auto& input : inputs) {
        script += "    '" + hexOf(input) + "',\n";
    }
    script +=
        "]\n"
        "for h in inputs:\n"
        "    s = base64.b64encode(bytes.fromhex(h)).decode()\n"
        "    lines = ''.join(s[i:i + 72] + ('\\r\\n' if len(s[i:i + 72]) == 72 else '') for i in range(0, "
        "len(s), 72))\n"
        "    print(s)\n"
        "    print(lines.encode().hex())\n";
    // Each input yields two lines of output. The broken form is printed as hex because its own CR
    // LF pairs would otherwise split it, and the lines are read with getline because the empty
    // input gives empty lines that the extraction operator would skip.
    std::istringstream lines(kr::test::runPython(script));
    for (const auto& input : inputs) {
        SCOPED_TRACE(std::to_string(input.size()) + " bytes");
        const auto n = static_cast<unsigned int>(input.size());
        std::string plain;
        std::string brokenHex;
        std::getline(lines, plain);
        std::getline(lines, brokenHex);
        std::string broken;
        for (std::size_t i = 0; i + 1 < brokenHex.size(); i += 2) {
            broken += static_cast<char>(std::stoi(brokenHex.substr(i, 2), nullptr, 16));
        }

        std::string out;
        ASSERT_TRUE(base64Encode(input.data(), n, out, false));
        // Without line breaks the space reserved for them is filled with NULs: 54 bytes give 72
        // characters and three NULs.
        EXPECT_EQ(out, plain + std::string(base64EncodedLength(n) - plain.size(), '\0'));
        ASSERT_TRUE(base64Encode(input.data(), n, out, true));
        EXPECT_EQ(out, broken + '\0');
        EXPECT_EQ(out.size(), base64EncodedLength(n));

        // The buffer is three characters larger than needed, so the length coming back as the
        // encoded length shows that it is an output as well as the capacity passed in.
        std::vector<char> buffer(base64EncodedLength(n) + 3, '#');
        unsigned int length = static_cast<unsigned int>(buffer.size());
        ASSERT_TRUE(base64Encode(input.data(), n, buffer.data(), length, false));
        EXPECT_EQ(length, base64EncodedLength(n));
        EXPECT_EQ(std::string(buffer.data()), plain);

        EXPECT_EQ(decodeExact(plain), input);
        EXPECT_EQ(decodeExact(broken), input);
    }
}

TEST(Base64, StringFormKeepsTheReservedLength) {
    const std::uint8_t three[] = {1, 2, 3};
    std::string out;
    ASSERT_TRUE(base64Encode(three, 3, out, false));
    // The explicit count keeps the NUL in the expected string; built from the literal alone, it
    // would end before it.
    EXPECT_EQ(out, std::string("AQID\0", 5));
    ASSERT_TRUE(base64Encode(three, 1, out, false));
    EXPECT_EQ(out, std::string("AQ==\0", 5));

    const std::vector<std::uint8_t> line = bytesOf(54, 1);
    ASSERT_TRUE(base64Encode(line.data(), 54, out, true));
    ASSERT_EQ(out.size(), 75U);
    EXPECT_EQ(out.substr(72), std::string("\r\n\0", 3));
    ASSERT_TRUE(base64Encode(line.data(), 54, out, false));
    ASSERT_EQ(out.size(), 75U);
    EXPECT_EQ(out.substr(72), std::string(3, '\0'));
    EXPECT_EQ(out.find('\0'), 72U);
}

TEST(Base64, SmallBuffersAreRefused) {
    const std::uint8_t data[] = {1, 2, 3, 4};
    // Four bytes need 8 characters and a NUL, so a capacity of 8 is one short. The refusal leaves
    // both the length and the buffer as they were.
    std::vector<char> out(9, '#');
    unsigned int length = 8;
    EXPECT_FALSE(base64Encode(data, 4, out.data(), length, false));
    EXPECT_EQ(length, 8U);
    EXPECT_EQ(out, std::vector<char>(9, '#'));

    // Eight characters may give 6 bytes, so 5 is refused. Unlike the encoder, the decoder has by
    // then filled the stated capacity with "."; the sixth byte lies beyond that capacity and keeps
    // its 0.
    std::vector<std::uint8_t> decoded(6, 0);
    unsigned int decodedLength = 5;
    EXPECT_FALSE(base64Decode("QUJDREVG", 8, decoded.data(), decodedLength));
    EXPECT_EQ(decoded, (std::vector<std::uint8_t>{'.', '.', '.', '.', '.', 0}));

    // A large enough buffer is filled with "." beyond what the text gives.
    decodedLength = 6;
    EXPECT_TRUE(base64Decode("QUI=", 4, decoded.data(), decodedLength));
    EXPECT_EQ(decodedLength, 2U);
    EXPECT_EQ(decoded, bytes("AB...."));
}

TEST(Base64, DecodingSkipsAndStops) {
    struct Case {
        std::string text;
        std::vector<std::uint8_t> expected;
    };
    // In "QU#\nJD" the values are Q = 16, U = 20, 0 for the newline and J = 9. They pack into 16 *
    // 4 + 1 = 0x41, then the low four bits of U as 0x40, then 0x09; the D left over is a group of
    // one and gives nothing.
    const std::vector<Case> cases = {
        {"QUJD", bytes("ABC")},
        {"QUJD\r\nREVG", bytes("ABCDEF")},
        {"QUJD \t\v\fREVG", bytes("ABCDEF")},
        {"QQ==", bytes("A")},
        {"QUI=", bytes("AB")},
        {"QUJD=REVG", bytes("ABC")},
        {"QU#*JD", bytes("ABC")},
        // Trailing whitespace and junk end the text; the decoder never looks past it.
        {"QUJD\r\n", bytes("ABC")},
        {"QUJD  #", bytes("ABC")},
        // A whitespace character right after a run of junk counts as a zero.
        {"QU#\nJD", {0x41, 0x40, 0x09}},
        // So do NUL, bytes from 0x80 and a "=" reached by skipping whitespace.
        {std::string("QQ\0\0", 4), {0x41, 0x00, 0x00}},
        {"QQ\x80\xFF", {0x41, 0x00, 0x00}},
        {"QQ =A", {0x41, 0x00, 0x00}},
        // A group of one character gives no byte.
        {"QUJDR", bytes("ABC")},
        {"=QUJD", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeExact(c.text), c.expected) << hexOf(bytes(c.text));
    }
}

TEST(Base64, EmptyInputs) {
    std::vector<std::uint8_t> out = {1, 2};
    EXPECT_TRUE(base64Decode(std::string(), out));
    EXPECT_TRUE(out.empty());
    out = {1, 2};
    EXPECT_TRUE(base64Decode("", 0, out));
    EXPECT_TRUE(out.empty());
    std::string text = "junk";
    // A null pointer is accepted with a length of 0, and the old content is replaced by the
    // terminator alone.
    EXPECT_TRUE(base64Encode(nullptr, 0, text, true));
    EXPECT_EQ(text, std::string(1, '\0'));
}

TEST(Base64, DecodesPythonsSeventySixColumnLines) {
    const std::vector<std::uint8_t> input = bytesOf(300, 7);
    const std::string encoded =
        kr::test::runPython("import base64, sys\nsys.stdout.write(base64.encodebytes(bytes.fromhex('" +
                            hexOf(input) + "')).decode())\n");
    // 300 bytes encode to exactly 400 characters, so a longer text proves that Python did insert
    // its newlines and that the decoder has to skip them.
    ASSERT_GT(encoded.size(), 400U);
    EXPECT_EQ(decodeExact(encoded), input);
}

}  // namespace
