#pragma once
// The binary record format: the values in the order written, nothing between or around them.
//
//   int8, uint8      1 byte
//   int16, uint16    2 bytes, little-endian
//   int32, uint32    4 bytes, little-endian
//   int64, uint64    8 bytes, little-endian
//   float, double    IEEE 754 single / double precision, little-endian
//   string, bytes    uint32 length n, then the n bytes (no terminator, no encoding conversion)
//
// Signed values are two's complement. Nothing marks types or boundaries: a reader must name the same
// values in the same order as the writer. Records begin with a uint32 format version by convention.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serialization/binary/Encoder.h"

namespace platform::serialization {

class BinaryEncoder : public Encoder {
public:
    BinaryEncoder() = default;

    unsigned int encodeInt8(std::int8_t value) override;
    unsigned int encodeUInt8(std::uint8_t value) override;
    unsigned int encodeInt16(std::int16_t value) override;
    unsigned int encodeUInt16(std::uint16_t value) override;
    unsigned int encodeInt32(std::int32_t value) override;
    unsigned int encodeUInt32(std::uint32_t value) override;
    unsigned int encodeInt64(std::int64_t value) override;
    unsigned int encodeUInt64(std::uint64_t value) override;
    unsigned int encodeFloat(float value) override;
    unsigned int encodeDouble(double value) override;
    unsigned int encodeString(const std::string& value) override;
    unsigned int encodeBytes(const std::vector<std::uint8_t>& value) override;

    // What callers write to a file.
    [[nodiscard]] const std::vector<std::uint8_t>& getBuffer() const { return m_buffer; }

protected:
    // Subclasses that keep a header in front of the values reserve it with this before writing.
    void reservePrefix(unsigned int length);
    [[nodiscard]] std::vector<std::uint8_t>& buffer() { return m_buffer; }

private:
    unsigned int appendUnsigned(std::uint64_t value, unsigned int width);
    unsigned int appendBlock(const void* data, std::size_t length, const char* operation);

    std::vector<std::uint8_t> m_buffer;
    unsigned int m_position = 0;
};

}  // namespace platform::serialization
