/*
 * Converts between bytes and Base64 text, for raw buffers and for containers. Encoding first
 * computes the reserved length, checks it against the room or the unsigned range, and then leaves
 * the characters to the engine's encoder. Decoding is done here, one character at a time, through
 * a lookup table built at compile time. The container forms size their storage and end up in the
 * same internal encode and decode as the buffer forms.
 */
#include "platform/str/Base64.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "engine/core/Base64.h"

namespace platform::str {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned int lineLength = 72;

// The classes are negative so that one signed table entry can hold either a 6-bit value from 0 to
// 63 or a class.
enum : std::int8_t { Whitespace = -1, Other = -2, Counted = -3 };

// The 6-bit value of each alphabet character; the classes of the rest. NUL, "=" and bytes from 0x80
// are never skipped: they count as characters of value zero.
constexpr std::array<std::int8_t, 256> makeTable() {
    std::array<std::int8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = c >= 0x01 && c <= 0x7F ? Other : Counted;
    }
    for (const char c : std::string_view("\t\n\v\f\r ")) {
        table[static_cast<unsigned char>(c)] = Whitespace;
    }
    // Must follow the first loop, which classed "=" as Other along with the rest of ASCII.
    table['='] = Counted;
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}
constexpr std::array<std::int8_t, 256> table = makeTable();

// Rounds n up to whole groups of three bytes, then adds two for each complete line and one for the
// NUL: 54 bytes give 72 characters and a length of 75, 55 bytes give 76 and 79. The 64-bit
// arithmetic keeps a large unsigned n from wrapping.
std::uint64_t encodedLength(std::uint64_t n) {
    const std::uint64_t c = 4 * ((n + 2) / 3);
    return c % lineLength + (lineLength + 2) * (c / lineLength) + 1;
}

// Writes the characters (and CR LF when asked) and a NUL; returns the count written before the NUL.
// The callers have sized `out` with encodedLength.
std::size_t encode(const std::uint8_t* data, std::size_t n, char* out, bool lineBreaks) {
    // Goes in as an unlimited capacity, since the callers have checked the room, and comes back as
    // the count written.
    std::size_t size = std::numeric_limits<std::size_t>::max();
    (void)engine::base64::encodeWithMode(
        data, n, out, size, lineBreaks ? engine::base64::LineBreaks : engine::base64::NoLineBreaks);
    out[size] = '\0';
    return size;
}

// Decodes into out, which holds at least base64DecodedLength(n) bytes; returns the count produced.
std::size_t decode(const char* text, std::size_t n, std::uint8_t* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    std::size_t produced = 0;
    std::uint32_t bits = 0;
    unsigned int counted = 0;
    std::size_t i = 0;
    while (i < n) {
        if (in[i] == '=') {
            break;
        }
        while (i < n && table[in[i]] == Whitespace) {
            ++i;
        }
        while (i < n && table[in[i]] == Other) {
            ++i;
        }
        if (i == n) {
            break;
        }
        const std::int8_t value = table[in[i]];
        // A negative class must not be merged as it is: converted to unsigned, it would set nearly
        // all the bits.
        bits = bits << 6 | static_cast<std::uint32_t>(value >= 0 ? value : 0);
        ++i;
        // The first character of a group completes no byte, each later one completes one. "TQ=="
        // has the values 19 and 16, so bits is 19 * 64 + 16 = 1232, and 1232 >> 4 gives 77, "M";
        // the "=" then ends the loop.
        switch (counted++ % 4) {
            case 1:
                out[produced++] = static_cast<std::uint8_t>(bits >> 4);
                break;
            case 2:
                out[produced++] = static_cast<std::uint8_t>(bits >> 2);
                break;
            case 3:
                out[produced++] = static_cast<std::uint8_t>(bits);
                bits = 0;
                break;
            default:
                break;
        }
    }
    return produced;
}

}  // namespace

unsigned int base64EncodedLength(unsigned int n) {
    // Inputs too long for an unsigned length saturate, and no buffer is ever that large.
    return static_cast<unsigned int>(
        std::min<std::uint64_t>(encodedLength(n), std::numeric_limits<unsigned int>::max()));
}

// Three bytes for each group of four characters begun, so 5 characters give 6. This is an upper
// bound: skipped characters and a partial last group yield fewer.
unsigned int base64DecodedLength(unsigned int n) {
    return 3 * (n / 4 + (n % 4 != 0 ? 1 : 0));
}

bool base64Encode(const std::uint8_t* data, unsigned int n, char* out, unsigned int& outLength,
                  bool lineBreaks) {
    const std::uint64_t needed = encodedLength(n);
    if (outLength < needed || out == nullptr) {
        return false;
    }
    encode(data, n, out, lineBreaks);
    // Reports the reserved length, not the characters written: 54 bytes without line breaks write
    // 72 and a NUL but report 75.
    outLength = static_cast<unsigned int>(needed);
    return true;
}

bool base64Encode(const std::uint8_t* data, unsigned int n, std::string& out, bool lineBreaks) {
    const std::uint64_t needed = encodedLength(n);
    if (needed > std::numeric_limits<unsigned int>::max()) {
        return false;
    }
    // The fill is what leaves NULs in the part of the string that encode does not reach.
    out.assign(needed, '\0');
    encode(data, n, out.data(), lineBreaks);
    return true;
}

bool base64Decode(const char* text, unsigned int n, std::uint8_t* out, unsigned int& outLength) {
    std::fill(out, out + outLength, static_cast<std::uint8_t>('.'));
    if (outLength < base64DecodedLength(n)) {
        return false;
    }
    outLength = static_cast<unsigned int>(decode(text, n, out));
    return true;
}

bool base64Decode(const char* text, unsigned int n, std::vector<std::uint8_t>& out) {
    out.resize(base64DecodedLength(n));
    if (n == 0) {
        return true;
    }
    // Starts as the upper bound the vector was sized to; the call replaces it with the count
    // produced, to which the vector is then cut.
    unsigned int length = static_cast<unsigned int>(out.size());
    if (!base64Decode(text, n, out.data(), length)) {
        out.clear();
        return false;
    }
    out.resize(length);
    return true;
}

bool base64Decode(const std::string& text, std::vector<std::uint8_t>& out) {
    if (text.empty()) {
        out.clear();
        return true;
    }
    return base64Decode(text.data(), static_cast<unsigned int>(text.size()), out);
}

}  // namespace platform::str
