/*
 * Declares the writing side as an abstract interface, so that a record's encode works with any
 * encoder and does not know whether a header precedes its values.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::serialization {

// Writes the values of a record one after another. Each writer returns the write position after the
// value.
class Encoder {
public:
    virtual ~Encoder() = default;

    // The returned position counts from the start of the buffer, including any reserved header:
    // after a 44-byte one, the first int8 returns 45.
    virtual unsigned int encodeInt8(std::int8_t value) = 0;
    virtual unsigned int encodeUInt8(std::uint8_t value) = 0;
    virtual unsigned int encodeInt16(std::int16_t value) = 0;
    virtual unsigned int encodeUInt16(std::uint16_t value) = 0;
    virtual unsigned int encodeInt32(std::int32_t value) = 0;
    virtual unsigned int encodeUInt32(std::uint32_t value) = 0;
    virtual unsigned int encodeInt64(std::int64_t value) = 0;
    virtual unsigned int encodeUInt64(std::uint64_t value) = 0;
    virtual unsigned int encodeFloat(float value) = 0;
    virtual unsigned int encodeDouble(double value) = 0;
    virtual unsigned int encodeString(const std::string& value) = 0;
    virtual unsigned int encodeBytes(const std::vector<std::uint8_t>& value) = 0;

protected:
    // Copying is left to derived classes; a copy through a base reference would drop their buffer.
    Encoder() = default;
    Encoder(const Encoder&) = default;
    Encoder& operator=(const Encoder&) = default;
};

}  // namespace platform::serialization
