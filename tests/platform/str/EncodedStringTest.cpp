/*
 * Exercises a string class that holds UTF-8 bytes and converts them to and from other encodings,
 * identified by integer codes. Python's codecs supply the expected bytes for valid text, and
 * tables of malformed input cover the rest. A conversion that fails yields an empty result instead
 * of a partial one, and the constructors, getBytes and convertEncoding all show this. The stored
 * form is a byte count followed by the bytes, checked by a round trip through the binary encoder
 * and decoder.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "platform/serialization/binary/BinaryDecoder.h"
#include "platform/serialization/binary/BinaryEncoder.h"
#include "platform/str/EncodedString.h"
#include "tests/support/Python.h"

namespace {

using namespace platform::str;

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Reads two digits per byte; the bound i + 1 < size ignores an odd last digit and also holds for
// an empty string, where size - 1 would wrap.
std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST(EncodedString, StoredAsAByteBlockOfUtf8) {
    platform::serialization::BinaryEncoder encoder;
    EncodedString("ios").encode(encoder);
    // The count is four bytes, lowest first, and no terminator is stored.
    EXPECT_EQ(encoder.getBuffer(), (std::vector<std::uint8_t>{3, 0, 0, 0, 'i', 'o', 's'}));

    platform::serialization::BinaryDecoder decoder(encoder.getBuffer());
    EncodedString read;
    read.decode(decoder);
    EXPECT_EQ(read, EncodedString("ios"));
    EXPECT_EQ(read.length(), 3U);

    // The count promises 5 bytes but 2 follow. The object still holds "ios" from the decode above,
    // so a length of 0 shows that a failed read clears the old value.
    platform::serialization::BinaryDecoder shortInput({5, 0, 0, 0, 'i', 'o'});
    read.decode(shortInput);
    EXPECT_EQ(read.length(), 0U);
    EXPECT_TRUE(shortInput.failed());
}

// Python's codecs are the reference for the UTF-32 little-endian and UTF-8 forms.
TEST(EncodedString, ConvertsLikePythonCodecs) {
    const std::string text = "h\u00e9llo w\u00f6rld \u2713 \U0001D11E";
    std::istringstream lines(
        kr::test::runPython("t = 'h\\u00e9llo w\\u00f6rld \\u2713 \\U0001D11E'\n"
                            "print(t.encode('utf-8').hex())\nprint(t.encode('utf-32-le').hex())\n"));
    std::string utf8Hex;
    std::string utf32Hex;
    lines >> utf8Hex >> utf32Hex;
    // Makes sure the compiler stored the literal above as UTF-8; if it had not, the comparisons
    // below would fail for a reason unrelated to the conversions.
    ASSERT_EQ(fromHex(utf8Hex), bytes(text));

    const EncodedString fromUtf32(fromHex(utf32Hex), encodingUtf32LittleEndian);
    EXPECT_EQ(fromUtf32.getBytes(encodingUtf8), bytes(text));
    // The length counts UTF-8 bytes, not characters: the text has 15 characters but takes 22
    // bytes, as its four non-ASCII ones need 2, 2, 3 and 4.
    EXPECT_EQ(fromUtf32.length(), text.size());
    const EncodedString fromUtf8(bytes(text), encodingUtf8);
    EXPECT_EQ(fromUtf8.getBytes(encodingUtf32LittleEndian), fromHex(utf32Hex));
    // Codes outside the table read and write UTF-8.
    EXPECT_EQ(fromUtf8.getBytes(7), bytes(text));
    // One character that ASCII cannot hold empties the whole result; nothing is replaced or left
    // out.
    EXPECT_TRUE(fromUtf8.getBytes(encodingAscii).empty());
    EXPECT_EQ(EncodedString("plain").getBytes(encodingAscii), bytes("plain"));
}

TEST(EncodedString, InvalidInputConvertsToNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> input;
        int source;
        int target;
    };
    const std::vector<Case> cases = {
        {"stray continuation byte", {'a', 0x80}, encodingUtf8, encodingUtf32LittleEndian},
        {"overlong slash", {0xC0, 0xAF}, encodingUtf8, encodingUtf32LittleEndian},
        {"surrogate", {0xED, 0xA0, 0x80}, encodingUtf8, encodingUtf32LittleEndian},
        {"cut sequence", {'a', 0xE2, 0x82}, encodingUtf8, encodingUtf32LittleEndian},
        {"partial UTF-32 unit", {'a', 0, 0, 0, 'b'}, encodingUtf32LittleEndian, encodingUtf8},
        {"UTF-32 beyond U+10FFFF", {0, 0, 0x11, 0}, encodingUtf32LittleEndian, encodingUtf8},
        {"high byte as ASCII", {'a', 0xE9}, encodingAscii, encodingUtf8},
        {"accent to ASCII", {'a', 0xC3, 0xA9}, encodingUtf8, encodingAscii},
    };
    for (const Case& c : cases) {
        // Starts with a byte in it, so that an empty result means the call cleared the output and
        // did not merely leave it alone.
        std::vector<std::uint8_t> out = {1};
        convertEncoding(out, c.target, c.input.data(), static_cast<unsigned int>(c.input.size()), c.source);
        EXPECT_TRUE(out.empty()) << c.name;
    }
    // Equal codes copy the bytes as they are.
    std::vector<std::uint8_t> out;
    // 0xFF never occurs in valid UTF-8, so its survival shows that a copy between equal codes is
    // not validated.
    const std::uint8_t raw[] = {0xFF, 0x00};
    convertEncoding(out, encodingUtf8, raw, 2, encodingUtf8);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xFF, 0x00}));
    // Text given as a plain C string must be ASCII: the two bytes of the accented letter make the
    // object empty, although they would be valid as UTF-8.
    EXPECT_EQ(EncodedString("caf\xC3\xA9").length(), 0U);
    // The cast picks the constructor taking a C string, which treats null as empty text.
    EXPECT_EQ(EncodedString(static_cast<const char*>(nullptr)).length(), 0U);
}

TEST(EncodedString, IlessIgnoresTheCaseOfAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Pairs are listed in both orders where it matters: "ios" and "IOS" are false both ways, which
    // makes them equivalent as keys in an ordered container. A string that is a prefix of the
    // other sorts first.
    const std::vector<Case> cases = {
        {"apple", "IOS", true},
        {"IOS", "apple", false},
        {"ios", "IOS", false},
        {"IOS", "ios", false},
        {"ab", "ABC", true},
        {"abc", "AB", false},
        {"", "a", true},
        {"a", "", false},
        {"", "", false},
        {"Zebra", "apple", false},
        // Letters compare as upper case, so "[" (after "Z") sorts after every letter.
        {"a", "[", true},
        {"[", "A", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodedString::iless(EncodedString(c.a), EncodedString(c.b)), c.less)
            << c.a << " < " << c.b;
    }
    // Bytes must compare as unsigned: 0xC3 is above "Z", but as a signed char it would be negative
    // and sort before it.
    const std::vector<std::uint8_t> high = {0xC3, 0xA9};
    EXPECT_TRUE(EncodedString::iless(EncodedString("z"), EncodedString(high, encodingUtf8)));
}

}  // namespace
