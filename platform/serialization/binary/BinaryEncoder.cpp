/*
 * Builds a record in a growing byte buffer. The fixed-size writers convert their value to an
 * unsigned integer for appendUnsigned, while strings and blocks go through appendBlock, which puts
 * a length in front. Both append at m_position, which has to stay equal to the buffer's size
 * between calls; a subclass that gets at the buffer must not change its length.
 */
#include "platform/serialization/binary/BinaryEncoder.h"

#include <bit>
#include <cstring>
#include <limits>

#include "engine/core/dbg/Print.h"

namespace platform::serialization {

unsigned int BinaryEncoder::appendUnsigned(std::uint64_t value, unsigned int width) {
    m_buffer.resize(m_buffer.size() + width);
    // Taken after the resize, which may move the storage.
    std::uint8_t* out = m_buffer.data() + m_position;
    for (unsigned int i = 0; i < width; ++i) {
        // Lowest byte first, whatever the byte order of the machine: 0x1234 with width 2 is stored
        // as 34 12.
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    m_position += width;
    return m_position;
}

unsigned int BinaryEncoder::appendBlock(const void* data, std::size_t length, const char* operation) {
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        // The length prefix cannot hold it; an empty value keeps the rest of the record readable.
        dbg::print("BinaryEncoder::%s - WARNING - %zu bytes do not fit a 32-bit length, written empty",
                   operation, length);
        length = 0;
    }
    // The text "abc" becomes 03 00 00 00 61 62 63, and in a fresh encoder the returned position is
    // 7.
    appendUnsigned(length, 4);
    m_buffer.resize(m_buffer.size() + length);
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (length > 0) {
        std::memcpy(m_buffer.data() + m_position, data, length);
    }
    m_position += static_cast<unsigned int>(length);
    return m_position;
}

void BinaryEncoder::reservePrefix(unsigned int length) {
    // This replaces the whole buffer, so values written earlier would be lost. Positions returned
    // later count the prefix.
    m_buffer.assign(length, 0);
    m_position = length;
}

unsigned int BinaryEncoder::encodeInt8(std::int8_t value) {
    return appendUnsigned(static_cast<std::uint8_t>(value), 1);
}
unsigned int BinaryEncoder::encodeUInt8(std::uint8_t value) {
    return appendUnsigned(value, 1);
}
unsigned int BinaryEncoder::encodeInt16(std::int16_t value) {
    return appendUnsigned(static_cast<std::uint16_t>(value), 2);
}
unsigned int BinaryEncoder::encodeUInt16(std::uint16_t value) {
    return appendUnsigned(value, 2);
}
unsigned int BinaryEncoder::encodeInt32(std::int32_t value) {
    return appendUnsigned(static_cast<std::uint32_t>(value), 4);
}
unsigned int BinaryEncoder::encodeUInt32(std::uint32_t value) {
    return appendUnsigned(value, 4);
}
unsigned int BinaryEncoder::encodeInt64(std::int64_t value) {
    return appendUnsigned(static_cast<std::uint64_t>(value), 8);
}
unsigned int BinaryEncoder::encodeUInt64(std::uint64_t value) {
    return appendUnsigned(value, 8);
}
unsigned int BinaryEncoder::encodeFloat(float value) {
    return appendUnsigned(std::bit_cast<std::uint32_t>(value), 4);
}
unsigned int BinaryEncoder::encodeDouble(double value) {
    return appendUnsigned(std::bit_cast<std::uint64_t>(value), 8);
}

unsigned int BinaryEncoder::encodeString(const std::string& value) {
    return appendBlock(value.data(), value.size(), "encodeString");
}

unsigned int BinaryEncoder::encodeBytes(const std::vector<std::uint8_t>& value) {
    return appendBlock(value.data(), value.size(), "encodeBytes");
}

}  // namespace platform::serialization
