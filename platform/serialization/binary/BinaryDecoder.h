#pragma once
// Reads the binary record format written by BinaryEncoder (see BinaryEncoder.h).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serialization/binary/Decoder.h"

namespace platform::serialization {

class BinaryDecoder : public Decoder {
public:
    explicit BinaryDecoder(const std::vector<std::uint8_t>& data);

    [[nodiscard]] std::int8_t decodeInt8() override;
    [[nodiscard]] std::uint8_t decodeUInt8() override;
    [[nodiscard]] std::int16_t decodeInt16() override;
    [[nodiscard]] std::uint16_t decodeUInt16() override;
    [[nodiscard]] std::int32_t decodeInt32() override;
    [[nodiscard]] std::uint32_t decodeUInt32() override;
    [[nodiscard]] std::int64_t decodeInt64() override;
    [[nodiscard]] std::uint64_t decodeUInt64() override;
    [[nodiscard]] float decodeFloat() override;
    [[nodiscard]] double decodeDouble() override;
    [[nodiscard]] std::string decodeString() override;
    [[nodiscard]] std::vector<std::uint8_t> decodeBytes() override;

    void rewind() override;
    void skip(unsigned int count) override;
    [[nodiscard]] unsigned int remaining() const override;
    [[nodiscard]] bool failed() const override { return m_failed; }

protected:
    BinaryDecoder(const std::vector<std::uint8_t>& data, unsigned int start);

    // Puts the cursor at `offset` (the end when the data is shorter) and clears the failure mark.
    void restartAt(unsigned int offset);
    [[nodiscard]] const std::vector<std::uint8_t>& data() const { return m_data; }

private:
    // Takes `count` bytes at the cursor, or fails and returns null when fewer remain.
    [[nodiscard]] const std::uint8_t* take(std::size_t count, const char* operation);
    [[nodiscard]] std::uint64_t takeUnsigned(unsigned int width, const char* operation);
    // The length and bytes of a string or byte block; null when either is missing.
    [[nodiscard]] const std::uint8_t* takeBlock(std::uint32_t& length, const char* operation);

    std::vector<std::uint8_t> m_data;
    unsigned int m_cursor = 0;
    bool m_failed = false;
};

}  // namespace platform::serialization
