/*
 * Checks the decoder against bytes packed by Python, against hand-written hex and against input
 * that stops too early. Hex text becomes a byte vector, a decoder is built over it, and the values
 * are read in the order they were written, because the bytes carry no type marks to guide a
 * reader. Afterwards remaining() shows whether the input was used up and failed() whether some
 * read ran short. rewind() returns to the first byte and clears the failure, so one decoder can be
 * read twice.
 */
#include <functional>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "platform/serialization/binary/BinaryDecoder.h"
#include "platform/serialization/binary/BinaryEncoder.h"
#include "tests/platform/serialization/binary/ValueTable.h"

namespace {

using platform::serialization::BinaryDecoder;
using platform::serialization::BinaryEncoder;
using platform::serialization::Decoder;

// Each pair of digits becomes one byte, so "feff" gives 0xFE and 0xFF. Testing i + 1 against the
// size leaves out an odd last digit and also ends the loop at once for an empty string.
std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The whole table is read from one continuous buffer. A read that takes a byte too many or too few
// therefore shifts all the values after it, even if its own result looks right.
TEST(BinaryDecoder, ReadsBackWhatPythonStructPacked) {
    const std::vector<kr::test::Value> values = kr::test::valueTable();
    const std::vector<std::string> packed = kr::test::pythonPackedHex(values);
    // With another number of entries the joined hex would no longer line up with the table, so the
    // test stops here.
    ASSERT_EQ(packed.size(), values.size());
    std::string all;
    for (const std::string& hex : packed) {
        all += hex;
    }
    BinaryDecoder decoder(fromHex(all));
    for (const kr::test::Value& value : values) {
        const kr::test::Value read = kr::test::decodeLike(decoder, value);
        EXPECT_TRUE(kr::test::sameBits(read, value)) << kr::test::describe(value);
    }
    EXPECT_EQ(decoder.remaining(), 0U);
    EXPECT_FALSE(decoder.failed());
}

TEST(BinaryDecoder, SmallRecordSkipAndRewind) {
    // The lowest byte comes first: 01000000 is 1, and feff is 0xFFFE, which is -2 as an int16.
    // Then come the string's length, 3, and its letters, for 4 + 2 + 4 + 3 = 13 bytes.
    const std::vector<std::uint8_t> bytes = fromHex(
        "01000000"
        "feff"
        "03000000"
        "696f73");
    BinaryDecoder decoder(bytes);
    EXPECT_EQ(decoder.remaining(), 13U);
    EXPECT_EQ(decoder.decodeUInt32(), 1U);
    EXPECT_EQ(decoder.decodeInt16(), -2);
    EXPECT_EQ(decoder.decodeString(), "ios");
    EXPECT_EQ(decoder.remaining(), 0U);

    decoder.rewind();
    // Skipping 4 bytes passes over the uint32, so the int16 is next. Of the 13 bytes, 13 - 4 - 2 =
    // 7 are left, the string's length and letters.
    decoder.skip(4);
    EXPECT_EQ(decoder.decodeInt16(), -2);
    EXPECT_EQ(decoder.remaining(), 7U);
    EXPECT_FALSE(decoder.failed());

    // A stored length of zero is a valid empty block. The result looks the same as that of a
    // failed read, so failed() is what tells the two apart.
    BinaryDecoder empty(fromHex("00000000"));
    EXPECT_TRUE(empty.decodeBytes().empty());
    EXPECT_EQ(empty.remaining(), 0U);
    EXPECT_FALSE(empty.failed());
}

// Each read given one byte fewer than it needs: zero or empty, cursor at the end, failure marked.
TEST(BinaryDecoder, ShortInputFailsCleanly) {
    // readsEmpty does one read on the decoder and returns whether the result was zero or empty.
    struct Case {
        const char* name;
        std::string hex;
        std::function<bool(Decoder&)> readsEmpty;
    };
    // The short numbers hold non-zero bytes so that a partly read value would show: "ff" as an
    // int16 has to give 0, not 255. Strings and blocks are cut in two places, inside the 4-byte
    // length and inside the content, as with length 3 followed by two letters.
    const std::vector<Case> cases = {
        {"int8", "", [](Decoder& d) { return d.decodeInt8() == 0; }},
        {"uint8", "", [](Decoder& d) { return d.decodeUInt8() == 0; }},
        {"int16", "ff", [](Decoder& d) { return d.decodeInt16() == 0; }},
        {"uint16", "ff", [](Decoder& d) { return d.decodeUInt16() == 0; }},
        {"int32", "ffffff", [](Decoder& d) { return d.decodeInt32() == 0; }},
        {"uint32", "ffffff", [](Decoder& d) { return d.decodeUInt32() == 0; }},
        {"int64", "ffffffffffffff", [](Decoder& d) { return d.decodeInt64() == 0; }},
        {"uint64", "ffffffffffffff", [](Decoder& d) { return d.decodeUInt64() == 0; }},
        {"float", "0000c0", [](Decoder& d) { return d.decodeFloat() == 0.0F; }},
        {"double", "000000000000f8", [](Decoder& d) { return d.decodeDouble() == 0.0; }},
        {"string length", "030000", [](Decoder& d) { return d.decodeString().empty(); }},
        {"string bytes", "03000000696f", [](Decoder& d) { return d.decodeString().empty(); }},
        {"bytes length", "01", [](Decoder& d) { return d.decodeBytes().empty(); }},
        {"bytes bytes", "0200000001", [](Decoder& d) { return d.decodeBytes().empty(); }},
        // A damaged length claiming far more than the input holds is refused before anything is allocated.
        {"huge string", "ffffffff41424344", [](Decoder& d) { return d.decodeString().empty(); }},
        {"huge bytes", "feffffff00", [](Decoder& d) { return d.decodeBytes().empty(); }},
        {"skip", "000000",
         [](Decoder& d) {
             // skip() is called here for its effect alone, so the lambda returns true and the
             // checks on failed() and remaining() decide the case.
             d.skip(4);
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size heap copy, so that a read beyond the end trips the address sanitizer.
        BinaryDecoder decoder(fromHex(c.hex));
        EXPECT_TRUE(c.readsEmpty(decoder));
        EXPECT_TRUE(decoder.failed());
        EXPECT_EQ(decoder.remaining(), 0U);
        // The failure stays, and later reads find nothing.
        EXPECT_EQ(decoder.decodeUInt8(), 0U);
        EXPECT_TRUE(decoder.failed());
        decoder.rewind();
        EXPECT_FALSE(decoder.failed());
        // Two hex digits make one byte, so this expects the full input to be readable again.
        EXPECT_EQ(decoder.remaining(), c.hex.size() / 2);
    }
}

// The record takes 4 + 14 + 9 + 8 + 2 = 37 bytes, so lengths 0 to 36 have to fail and only 37 may
// read through.
TEST(BinaryDecoder, EveryTruncationOfARecordFailsAndOnlyTheWholeOneReads) {
    BinaryEncoder encoder;
    encoder.encodeUInt32(1);
    encoder.encodeString("player one");
    encoder.encodeBytes({1, 2, 3, 4, 5});
    encoder.encodeDouble(-2.25);
    encoder.encodeInt16(-300);
    const std::vector<std::uint8_t>& whole = encoder.getBuffer();

    for (std::size_t length = 0; length <= whole.size(); ++length) {
        BinaryDecoder decoder(
            std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        // The reads go on after one has failed. At length 20 the version and the name fit in 18
        // bytes, the block's length finds only 2, and the reads after it must not clear the
        // failure or move the cursor back from the end.
        const std::uint32_t version = decoder.decodeUInt32();
        const std::string name = decoder.decodeString();
        const std::vector<std::uint8_t> block = decoder.decodeBytes();
        const double score = decoder.decodeDouble();
        const std::int16_t delta = decoder.decodeInt16();
        if (length < whole.size()) {
            EXPECT_TRUE(decoder.failed()) << length;
            EXPECT_EQ(decoder.remaining(), 0U);
        } else {
            EXPECT_FALSE(decoder.failed());
            EXPECT_EQ(version, 1U);
            EXPECT_EQ(name, "player one");
            EXPECT_EQ(block, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
            EXPECT_EQ(score, -2.25);
            EXPECT_EQ(delta, -300);
        }
    }
}

// Three bytes are too few for the uint32, and the string read after it finds nothing either. One
// captured message for two failed reads shows that later failures stay silent.
TEST(BinaryDecoder, ReportsTheFirstShortReadOnce) {
    dbg::PrintCapture capture;
    BinaryDecoder decoder(fromHex("010000"));
    static_cast<void>(decoder.decodeUInt32());
    static_cast<void>(decoder.decodeString());
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"BinaryDecoder::decodeUInt32 - WARNING - 4 bytes needed, 3 remain"}));
}

}  // namespace
