/*
 * Checks that a signed record verifies with its own key and unchanged bytes, and that its payload
 * then reads back. The encoder builds and signs a record, and a decoder built from those bytes is
 * asked to verify() and to read. The record starts with 44 header bytes: a 32-byte SHA-256 digest,
 * an 8-byte time and a 4-byte word. The digest is taken over the key followed by all that comes
 * after the digest, so time, word and payload are covered alike.
 */
#include <gtest/gtest.h>

#include "platform/serialization/secure_binary/SecureBinaryDecoder.h"
#include "platform/serialization/secure_binary/SecureBinaryEncoder.h"
#include "tests/platform/serialization/binary/ValueTable.h"
#include "tests/support/Python.h"

namespace {

using platform::serialization::SecureBinaryDecoder;
using platform::serialization::SecureBinaryEncoder;

// Byte i is seed + 37 * i cut to 8 bits, so seed 3 starts 3, 40, 77. Keys from two different seeds
// differ in every byte.
std::vector<std::uint8_t> key64(std::uint8_t seed) {
    std::vector<std::uint8_t> key(64);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(seed + 37 * i);
    }
    return key;
}

// The payload is 4 + (4 + 4) + 8 = 20 bytes, which makes a record of 64 with the header. The check
// uses EXPECT_TRUE because the ASSERT macros return without a value and so do not compile in a
// function that returns one.
std::vector<std::uint8_t> signedRecord(const std::vector<std::uint8_t>& key) {
    SecureBinaryEncoder encoder;
    encoder.encodeUInt32(1);
    encoder.encodeString("gems");
    encoder.encodeUInt64(1234567890123ULL);
    EXPECT_TRUE(encoder.sign(key));
    return encoder.getBuffer();
}

// An odd last character is left out, so text that ends in a single newline after its digits still
// converts.
std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

TEST(SecureBinaryDecoder, VerifiesWithItsKeyOnly) {
    const std::vector<std::uint8_t> key = key64(3);
    const SecureBinaryDecoder decoder(signedRecord(key));
    EXPECT_TRUE(decoder.verify(key));

    std::vector<std::uint8_t> flipped = key;
    // Only the lowest bit of the last byte changes, which shows that the key counts up to its end.
    flipped[63] ^= 0x01;
    std::vector<std::uint8_t> longer = key;
    longer.push_back(0);
    // The wrong keys are an empty one, one from another seed, one with a single bit changed, one a
    // byte too long and one a byte too short.
    const std::vector<std::vector<std::uint8_t>> wrongKeys = {
        {}, key64(4), flipped, longer, std::vector<std::uint8_t>(key.begin(), key.end() - 1)};
    for (const auto& wrong : wrongKeys) {
        EXPECT_FALSE(decoder.verify(wrong)) << kr::test::hexOf(wrong);
    }
    // A null pointer has to be refused even though the length given with it is the right one.
    EXPECT_FALSE(decoder.verify(nullptr, 64));
}

TEST(SecureBinaryDecoder, AnyChangedByteOrLengthFailsVerification) {
    const std::vector<std::uint8_t> key = key64(5);
    const std::vector<std::uint8_t> file = signedRecord(key);
    for (std::size_t i = 0; i < file.size(); ++i) {
        // The lowest and the highest bit of each byte are flipped in turn. With 64 bytes this
        // makes 128 damaged copies, reaching digest, time, word and payload.
        for (const std::uint8_t mask : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
            std::vector<std::uint8_t> damaged = file;
            damaged[i] ^= mask;
            EXPECT_FALSE(SecureBinaryDecoder(damaged).verify(key)) << "byte " << i << " mask " << int{mask};
        }
    }
    // Lengths 0 to 63 include those that end inside the header, where there is not even a whole
    // digest to compare.
    for (std::size_t length = 0; length < file.size(); ++length) {
        const SecureBinaryDecoder truncated(
            std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
        EXPECT_FALSE(truncated.verify(key)) << "length " << length;
    }
    std::vector<std::uint8_t> extended = file;
    extended.push_back(0);
    EXPECT_FALSE(SecureBinaryDecoder(extended).verify(key));
}

TEST(SecureBinaryDecoder, EmptyPayloadNeverVerifies) {
    const std::vector<std::uint8_t> key = key64(6);
    SecureBinaryEncoder encoder;
    // Signing without a payload succeeds and leaves the bare header. verify() still refuses it,
    // although the key is the one it was signed with.
    ASSERT_TRUE(encoder.sign(key));
    ASSERT_EQ(encoder.getBuffer().size(), 44U);
    EXPECT_FALSE(SecureBinaryDecoder(encoder.getBuffer()).verify(key));
}

TEST(SecureBinaryDecoder, ReadsThePayloadFromItsFirstByte) {
    const std::vector<std::uint8_t> key = key64(8);
    SecureBinaryDecoder decoder(signedRecord(key));
    ASSERT_TRUE(decoder.verify(key));
    // remaining() counts the payload alone: 4 for the uint32, 4 + 4 for the string's length and
    // letters, and 8 for the uint64.
    EXPECT_EQ(decoder.remaining(), 4U + 8U + 8U);
    EXPECT_EQ(decoder.decodeUInt32(), 1U);
    EXPECT_EQ(decoder.decodeString(), "gems");
    // Rewinding goes back to the start of the payload, not to the header, so the next uint32 is 1
    // again and not a part of the digest.
    decoder.rewind();
    EXPECT_EQ(decoder.decodeUInt32(), 1U);
    // These 8 bytes are the string's length and its four letters.
    decoder.skip(8);
    EXPECT_EQ(decoder.decodeUInt64(), 1234567890123ULL);
    EXPECT_EQ(decoder.remaining(), 0U);
    EXPECT_FALSE(decoder.failed());
}

TEST(SecureBinaryDecoder, SigningAgainCoversWhatWasAddedSince) {
    const std::vector<std::uint8_t> key = key64(9);
    SecureBinaryEncoder encoder;
    encoder.encodeUInt32(1);
    ASSERT_TRUE(encoder.sign(key));
    // This is a copy, so it keeps the first signature and payload while the encoder goes on to
    // change its own buffer.
    const std::vector<std::uint8_t> first = encoder.getBuffer();
    encoder.encodeUInt32(2);
    // The digest in the header was made before the second number was added, so the record fails
    // until it is signed again.
    EXPECT_FALSE(SecureBinaryDecoder(encoder.getBuffer()).verify(key));
    ASSERT_TRUE(encoder.sign(key));
    EXPECT_TRUE(SecureBinaryDecoder(encoder.getBuffer()).verify(key));
    EXPECT_TRUE(SecureBinaryDecoder(first).verify(key));
}

// A file made by Python from the format alone, with arbitrary time and word, verifies and reads.
TEST(SecureBinaryDecoder, VerifiesAFileWrittenByPython) {
    const std::vector<std::uint8_t> key = key64(10);
    // In the script, rest is all that follows the digest: the time, the word, and a payload of one
    // uint32 and one double. The negative time and word show that verify() does not turn a record
    // down for such values.
    const std::string hex = kr::test::runPython(
        "import hashlib, struct\n"
        "key = bytes.fromhex('" +
        kr::test::hexOf(key) +
        "')\n"
        "rest = struct.pack('<q', -5) + struct.pack('<i', -123456) + struct.pack('<I', 2) + "
        "struct.pack('<d', 0.5)\n"
        "print((hashlib.sha256(key + rest).digest() + rest).hex())\n");
    SecureBinaryDecoder decoder(fromHex(hex));
    ASSERT_TRUE(decoder.verify(key));
    EXPECT_EQ(decoder.decodeUInt32(), 2U);
    EXPECT_EQ(decoder.decodeDouble(), 0.5);
}

TEST(SecureBinaryDecoder, DataShorterThanTheHeaderReadsNothing) {
    // Twenty bytes do not fill the 44-byte header, so no payload exists. remaining() has to be 0
    // and not a wrapped-around 20 - 44, and rewind() has nothing to bring back.
    SecureBinaryDecoder decoder(std::vector<std::uint8_t>(20, 0xAB));
    EXPECT_FALSE(decoder.verify(key64(1)));
    EXPECT_EQ(decoder.remaining(), 0U);
    EXPECT_EQ(decoder.decodeUInt32(), 0U);
    EXPECT_TRUE(decoder.failed());
    decoder.rewind();
    EXPECT_EQ(decoder.remaining(), 0U);
}

}  // namespace
