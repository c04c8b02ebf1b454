/*
 * Checks the encoder's bytes against Python's struct packing and against hand-written hex. An
 * encode call returns the buffer's size after the write, so the tests can compare that position
 * with the bytes expected so far and notice padding or a lost byte at the value that caused it.
 */
#include <gtest/gtest.h>

#include "platform/serialization/binary/BinaryEncoder.h"
#include "tests/platform/serialization/binary/ValueTable.h"

namespace {

using kr::test::hexOf;
using platform::serialization::BinaryEncoder;

TEST(BinaryEncoder, EachValueEqualsPythonStructPack) {
    const std::vector<kr::test::Value> values = kr::test::valueTable();
    const std::vector<std::string> expected = kr::test::pythonPackedHex(values);
    ASSERT_EQ(expected.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A new encoder for each value makes the buffer hold that value alone, so the position
        // must equal its packed size.
        BinaryEncoder encoder;
        const unsigned int position = kr::test::encodeValue(encoder, values[i]);
        EXPECT_EQ(hexOf(encoder.getBuffer()), expected[i]) << kr::test::describe(values[i]);
        EXPECT_EQ(position, encoder.getBuffer().size());
    }
}

TEST(BinaryEncoder, ValuesFollowOneAnotherWithNothingBetween) {
    const std::vector<kr::test::Value> values = kr::test::valueTable();
    const std::vector<std::string> expected = kr::test::pythonPackedHex(values);
    ASSERT_EQ(expected.size(), values.size());
    BinaryEncoder encoder;
    std::string all;
    for (std::size_t i = 0; i < values.size(); ++i) {
        all += expected[i];
        const unsigned int position = kr::test::encodeValue(encoder, values[i]);
        // A byte is two hex digits, so position 6 goes with 12 characters. The test stops at the
        // first mismatch, since the positions after it would be off as well.
        ASSERT_EQ(position * 2, all.size()) << "position after " << kr::test::describe(values[i]);
    }
    EXPECT_EQ(hexOf(encoder.getBuffer()), all);
}

TEST(BinaryEncoder, SmallRecordBytesAndPositions) {
    BinaryEncoder encoder;
    // The positions add up: 4 for the uint32, 2 more for the int16, then a 4-byte length and 3
    // letters to reach 13.
    EXPECT_EQ(encoder.encodeUInt32(1), 4U);
    EXPECT_EQ(encoder.encodeInt16(-2), 6U);
    EXPECT_EQ(encoder.encodeString("ios"), 13U);
    EXPECT_EQ(hexOf(encoder.getBuffer()),
              "01000000"
              "feff"
              "03000000"
              "696f73");

    BinaryEncoder empty;
    // Empty content still writes its 4-byte zero length, which gives 4 and then 8.
    EXPECT_EQ(empty.encodeBytes({}), 4U);
    EXPECT_EQ(empty.encodeString(""), 8U);
    EXPECT_EQ(hexOf(empty.getBuffer()), "0000000000000000");
}

}  // namespace
