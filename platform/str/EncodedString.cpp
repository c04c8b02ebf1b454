/*
 * Keeps text as UTF-8 bytes and converts it at the edges through iconv. The constructors lead to
 * convertEncoding with UTF-8 as the target, and getBytes goes the other way with UTF-8 as the
 * source. A failed conversion shows only as an empty result, so callers cannot tell it from empty
 * text. Serialization moves the stored bytes without converting them.
 */
#include "platform/str/EncodedString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <iconv.h>

#include "platform/serialization/binary/Decoder.h"
#include "platform/serialization/binary/Encoder.h"

namespace platform::str {

namespace {

const char* iconvName(int code) {
    switch (code) {
        case encodingUtf32LittleEndian:
            return "UTF-32LE";
        case encodingAscii:
            return "ASCII";
        default:
            return "UTF-8";
    }
}

// Owns one iconv handle for the length of a conversion; copying is disabled because two owners
// would close it twice.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        if (valid()) {
            iconv_close(m_cd);
        }
    }

    // iconv_open reports failure as the handle (iconv_t)-1.
    [[nodiscard]] bool valid() const { return reinterpret_cast<std::intptr_t>(m_cd) != -1; }

    // The whole input converted, or false at the first byte that does not convert.
    [[nodiscard]] bool run(const void* bytes, std::size_t length, std::vector<std::uint8_t>& out) {
        // No character of these encodings takes more than four bytes, nor fewer than one.
        out.resize(length * 4);
        // iconv takes a pointer to non-const input, though it only advances the pointer and reads
        // the bytes.
        char* in = const_cast<char*>(static_cast<const char*>(bytes));
        std::size_t inLeft = length;
        char* outAt = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = out.size();
        // The second call, without input, flushes whatever the conversion still holds. On failure
        // the buffer keeps its enlarged size, so the caller has to clear it.
        if (iconv(m_cd, &in, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
            iconv(m_cd, nullptr, nullptr, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
            return false;
        }
        out.resize(out.size() - outLeft);
        return true;
    }

private:
    iconv_t m_cd;
};

// Changes only "a" to "z" (97 becomes 65); the bytes of multi-byte UTF-8 characters, all from 0x80
// up, pass unchanged.
unsigned char asciiUpper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

}  // namespace

void convertEncoding(std::vector<std::uint8_t>& out, int targetCode, const void* bytes, unsigned int length,
                     int sourceCode) {
    // Cleared before the input is read, so `bytes` must not point into `out`. With length 0 the
    // pointer is not used and may be null.
    out.clear();
    if (length == 0) {
        return;
    }
    // Equal codes skip validation, so invalid UTF-8 given as encodingUtf8 is stored as it is. An
    // unknown code also means UTF-8 but differs from encodingUtf8, so such bytes do go through
    // iconv and are checked.
    if (targetCode == sourceCode) {
        const auto* begin = static_cast<const std::uint8_t*>(bytes);
        out.assign(begin, begin + length);
        return;
    }
    Converter converter(iconvName(targetCode), iconvName(sourceCode));
    if (!converter.valid() || !converter.run(bytes, length, out)) {
        out.clear();
    }
}

EncodedString::EncodedString(const std::vector<std::uint8_t>& bytes, int code)
    : EncodedString(bytes.data(), static_cast<unsigned int>(bytes.size()), code) {}

EncodedString::EncodedString(const void* bytes, unsigned int length, int code) {
    convertEncoding(m_bytes, encodingUtf8, bytes, length, code);
}

// A null pointer gives an empty string, because strlen is not called and the length is 0.
EncodedString::EncodedString(const char* text)
    : EncodedString(text, text == nullptr ? 0U : static_cast<unsigned int>(std::strlen(text)),
                    encodingAscii) {}

EncodedString::EncodedString(const std::string& text)
    : EncodedString(text.data(), static_cast<unsigned int>(text.size()), encodingAscii) {}

std::vector<std::uint8_t> EncodedString::getBytes(int code) const {
    std::vector<std::uint8_t> out;
    convertEncoding(out, code, m_bytes.data(), length(), encodingUtf8);
    return out;
}

void EncodedString::encode(serialization::Encoder& encoder) const {
    encoder.encodeBytes(m_bytes);
}

void EncodedString::decode(serialization::Decoder& decoder) {
    m_bytes = decoder.decodeBytes();
}

// Folding to upper case decides where the characters between "Z" and "a" go: "_" (95) sorts after
// "z", which compares as 90.
bool EncodedString::iless(const EncodedString& a, const EncodedString& b) {
    return std::lexicographical_compare(
        a.m_bytes.begin(), a.m_bytes.end(), b.m_bytes.begin(), b.m_bytes.end(),
        [](std::uint8_t x, std::uint8_t y) { return asciiUpper(x) < asciiUpper(y); });
}

}  // namespace platform::str
