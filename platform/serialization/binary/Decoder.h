#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::serialization {

// Reads back the values of a record in the order they were written.
//
// A read that needs more bytes than remain yields 0 (or an empty string or block), moves the cursor to
// the end and marks the decoder failed; the mark stays until `rewind`. A record can therefore read all
// its fields and check `failed` once at the end.
class Decoder {
public:
    virtual ~Decoder() = default;

    [[nodiscard]] virtual std::int8_t decodeInt8() = 0;
    [[nodiscard]] virtual std::uint8_t decodeUInt8() = 0;
    [[nodiscard]] virtual std::int16_t decodeInt16() = 0;
    [[nodiscard]] virtual std::uint16_t decodeUInt16() = 0;
    [[nodiscard]] virtual std::int32_t decodeInt32() = 0;
    [[nodiscard]] virtual std::uint32_t decodeUInt32() = 0;
    [[nodiscard]] virtual std::int64_t decodeInt64() = 0;
    [[nodiscard]] virtual std::uint64_t decodeUInt64() = 0;
    [[nodiscard]] virtual float decodeFloat() = 0;
    [[nodiscard]] virtual double decodeDouble() = 0;
    [[nodiscard]] virtual std::string decodeString() = 0;
    [[nodiscard]] virtual std::vector<std::uint8_t> decodeBytes() = 0;

    virtual void rewind() = 0;
    virtual void skip(unsigned int count) = 0;
    [[nodiscard]] virtual unsigned int remaining() const = 0;
    // True once a read or skip has asked for more bytes than remained.
    [[nodiscard]] virtual bool failed() const = 0;

protected:
    Decoder() = default;
    Decoder(const Decoder&) = default;
    Decoder& operator=(const Decoder&) = default;
};

}  // namespace platform::serialization
