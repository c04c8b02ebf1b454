#pragma once
// Text held as UTF-8 bytes, with conversions to and from the other encodings the platform stores.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::serialization {
class Encoder;
class Decoder;
}  // namespace platform::serialization

namespace platform::str {

// Encoding codes; any other code converts as UTF-8.
inline constexpr int encodingUtf8 = 1;
inline constexpr int encodingUtf32LittleEndian = 2;
inline constexpr int encodingAscii = 3;

// Replaces `out` with the bytes re-encoded from `sourceCode` to `targetCode`. Equal codes copy the
// bytes as they are. Bytes that are not valid in the source encoding, and text that the target encoding
// cannot hold, give an empty result.
void convertEncoding(std::vector<std::uint8_t>& out, int targetCode, const void* bytes, unsigned int length,
                     int sourceCode);

class EncodedString {
public:
    EncodedString() = default;
    EncodedString(const std::vector<std::uint8_t>& bytes, int code);
    EncodedString(const void* bytes, unsigned int length, int code);
    // The characters taken as ASCII: text with other characters gives an empty string.
    explicit EncodedString(const char* text);
    explicit EncodedString(const std::string& text);

    [[nodiscard]] std::vector<std::uint8_t> getBytes(int code) const;
    // In UTF-8 bytes.
    [[nodiscard]] unsigned int length() const { return static_cast<unsigned int>(m_bytes.size()); }

    // Stored as a byte block: uint32 byte count, then the UTF-8 bytes.
    void encode(serialization::Encoder& encoder) const;
    void decode(serialization::Decoder& decoder);

    // Case-insensitive (ASCII letters) lexicographic order of the bytes; a proper prefix comes first.
    [[nodiscard]] static bool iless(const EncodedString& a, const EncodedString& b);

    [[nodiscard]] bool operator==(const EncodedString& other) const = default;

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace platform::str
