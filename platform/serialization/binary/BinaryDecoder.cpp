/*
 * Turns a byte vector, copied at construction, back into numbers, strings and byte blocks by
 * moving a cursor forward. The typed readers are casts over takeUnsigned, strings and blocks go
 * through takeBlock, and both of these reach the data through take, which holds the bounds check
 * and the failure mark. The data carries no type marks, so the calls must follow the order in
 * which the values were written.
 */
#include "platform/serialization/binary/BinaryDecoder.h"

#include <algorithm>
#include <bit>

#include "engine/core/dbg/Print.h"

namespace platform::serialization {

BinaryDecoder::BinaryDecoder(const std::vector<std::uint8_t>& data) : m_data(data) {}

BinaryDecoder::BinaryDecoder(const std::vector<std::uint8_t>& data, unsigned int start) : m_data(data) {
    restartAt(start);
}

void BinaryDecoder::restartAt(unsigned int offset) {
    // The clamp keeps the cursor within the data, which the subtractions in remaining and take
    // rely on: with 10 bytes, an offset of 44 gives cursor 10 and nothing left to read.
    m_cursor = static_cast<unsigned int>(std::min<std::size_t>(offset, m_data.size()));
    m_failed = false;
}

unsigned int BinaryDecoder::remaining() const {
    return static_cast<unsigned int>(m_data.size() - m_cursor);
}

const std::uint8_t* BinaryDecoder::take(std::size_t count, const char* operation) {
    const std::size_t left = m_data.size() - m_cursor;
    // Comparing with what is left, instead of adding count to the cursor, cannot wrap round for a
    // huge count.
    if (count > left) {
        // One warning per run of failures: once the mark is set, later reads that fail stay quiet
        // until restartAt clears it.
        if (!m_failed) {
            dbg::print("BinaryDecoder::%s - WARNING - %zu bytes needed, %zu remain", operation, count, left);
        }
        m_failed = true;
        // From the end, a smaller read that follows fails too, instead of picking up bytes from
        // the middle of a value.
        m_cursor = static_cast<unsigned int>(m_data.size());
        return nullptr;
    }
    const std::uint8_t* at = m_data.data() + m_cursor;
    m_cursor += static_cast<unsigned int>(count);
    return at;
}

std::uint64_t BinaryDecoder::takeUnsigned(unsigned int width, const char* operation) {
    const std::uint8_t* in = take(width, operation);
    if (in == nullptr) {
        return 0;
    }
    std::uint64_t value = 0;
    for (unsigned int i = 0; i < width; ++i) {
        // The byte is widened first because the shift can reach 56 bits. The bytes 34 12 give 0x34
        // | 0x12 << 8 = 0x1234.
        value |= std::uint64_t{in[i]} << (8 * i);
    }
    return value;
}

const std::uint8_t* BinaryDecoder::takeBlock(std::uint32_t& length, const char* operation) {
    length = static_cast<std::uint32_t>(takeUnsigned(4, operation));
    // A length of 0 is valid, so the mark, not the value, tells a missing length from an empty
    // block.
    if (m_failed) {
        return nullptr;
    }
    // Checked before anything is allocated: a damaged length never asks for more than the input holds.
    return take(length, operation);
}

std::int8_t BinaryDecoder::decodeInt8() {
    // The narrowing cast brings the sign back: the byte FF reads as -1.
    return static_cast<std::int8_t>(takeUnsigned(1, "decodeInt8"));
}
std::uint8_t BinaryDecoder::decodeUInt8() {
    return static_cast<std::uint8_t>(takeUnsigned(1, "decodeUInt8"));
}
std::int16_t BinaryDecoder::decodeInt16() {
    return static_cast<std::int16_t>(takeUnsigned(2, "decodeInt16"));
}
std::uint16_t BinaryDecoder::decodeUInt16() {
    return static_cast<std::uint16_t>(takeUnsigned(2, "decodeUInt16"));
}
std::int32_t BinaryDecoder::decodeInt32() {
    return static_cast<std::int32_t>(takeUnsigned(4, "decodeInt32"));
}
std::uint32_t BinaryDecoder::decodeUInt32() {
    return static_cast<std::uint32_t>(takeUnsigned(4, "decodeUInt32"));
}
std::int64_t BinaryDecoder::decodeInt64() {
    return static_cast<std::int64_t>(takeUnsigned(8, "decodeInt64"));
}
std::uint64_t BinaryDecoder::decodeUInt64() {
    return takeUnsigned(8, "decodeUInt64");
}
float BinaryDecoder::decodeFloat() {
    return std::bit_cast<float>(static_cast<std::uint32_t>(takeUnsigned(4, "decodeFloat")));
}
double BinaryDecoder::decodeDouble() {
    return std::bit_cast<double>(takeUnsigned(8, "decodeDouble"));
}

std::string BinaryDecoder::decodeString() {
    std::uint32_t length = 0;
    const std::uint8_t* bytes = takeBlock(length, "decodeString");
    if (bytes == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::vector<std::uint8_t> BinaryDecoder::decodeBytes() {
    std::uint32_t length = 0;
    const std::uint8_t* bytes = takeBlock(length, "decodeBytes");
    if (bytes == nullptr) {
        return {};
    }
    return std::vector<std::uint8_t>(bytes, bytes + length);
}

void BinaryDecoder::rewind() {
    restartAt(0);
}

void BinaryDecoder::skip(unsigned int count) {
    static_cast<void>(take(count, "skip"));
}

}  // namespace platform::serialization
