#pragma once
// Base64 with the RFC 4648 alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/", pad "=").
//
// Encoding may break lines: CR LF after every 72 characters, including after the last group when it
// completes a line. The encoded length always reserves a CR LF per complete line and a terminating NUL,
// with or without line breaks; the string form keeps that whole length (NUL-filled), and the backend's
// signed request bodies rely on it.
//
// Decoding skips whitespace and other ASCII characters outside the alphabet between characters, stops
// at the first "=" where a character is due, and never looks beyond the given length.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::str {

[[nodiscard]] unsigned int base64EncodedLength(unsigned int n);
[[nodiscard]] unsigned int base64DecodedLength(unsigned int n);

// False, writing nothing, when outLength is below base64EncodedLength(n); otherwise sets outLength to
// base64EncodedLength(n) and writes the characters and a NUL.
[[nodiscard]] bool base64Encode(const std::uint8_t* data, unsigned int n, char* out, unsigned int& outLength,
                                bool lineBreaks);
[[nodiscard]] bool base64Encode(const std::uint8_t* data, unsigned int n, std::string& out, bool lineBreaks);

// Fills outLength bytes of out with "." first; false when outLength is below base64DecodedLength(n);
// otherwise sets outLength to the number of bytes produced.
[[nodiscard]] bool base64Decode(const char* text, unsigned int n, std::uint8_t* out, unsigned int& outLength);
[[nodiscard]] bool base64Decode(const char* text, unsigned int n, std::vector<std::uint8_t>& out);
[[nodiscard]] bool base64Decode(const std::string& text, std::vector<std::uint8_t>& out);

}  // namespace platform::str
