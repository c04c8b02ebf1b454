/*
 * Carries one variant value along two routes that have to agree. On one, pythonPack turns it into
 * a Python expression and pythonPackedHex runs a script that prints the expected hex. On the
 * other, encodeValue and decodeLike hand it to the encoder or decoder under test. The route's call
 * is chosen by std::visit from the type the variant holds, so a new type in Value needs an
 * overload in each of the three visitors. Results are compared as hex text or with sameBits.
 */
#pragma once
// A table of values of every type the binary format knows, with the bytes Python's struct module packs
// for each: the independent reference of the encoder and decoder tests.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/serialization/binary/Decoder.h"
#include "platform/serialization/binary/Encoder.h"
#include "tests/support/Python.h"

namespace kr::test {

using Value =
    std::variant<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
                 std::int64_t, std::uint64_t, float, double, std::string, std::vector<std::uint8_t>>;

// Holds the limits of the signed types, both zeros, infinities and NaN, and patterns such as
// 0x12345678 whose bytes differ, so that a wrong byte order shows. The type of each entry picks
// the variant's alternative: 1.5F is stored as a float and 1.5 as a double, so a dropped suffix
// would change what is tested.
inline std::vector<Value> valueTable() {
    using I8 = std::numeric_limits<std::int8_t>;
    using I16 = std::numeric_limits<std::int16_t>;
    using I32 = std::numeric_limits<std::int32_t>;
    using I64 = std::numeric_limits<std::int64_t>;
    using F = std::numeric_limits<float>;
    using D = std::numeric_limits<double>;
    // The lengths matter as well. 300 is 0x012C and 70000 is 0x00011170, so the length field needs
    // two and three of its bytes. The string with a zero inside is given its size of 3, because
    // construction from the bare literal would stop at the zero.
    return {
        std::int8_t{I8::min()},
        std::int8_t{-1},
        std::int8_t{0},
        std::int8_t{I8::max()},
        std::uint8_t{0},
        std::uint8_t{0x80},
        std::uint8_t{0xFF},
        std::int16_t{I16::min()},
        std::int16_t{-2},
        std::int16_t{I16::max()},
        std::uint16_t{0x1234},
        std::uint16_t{0xFFFF},
        std::int32_t{I32::min()},
        std::int32_t{-1},
        std::int32_t{0x12345678},
        std::int32_t{I32::max()},
        std::uint32_t{1},
        std::uint32_t{0xDEADBEEF},
        std::uint32_t{0xFFFFFFFF},
        std::int64_t{I64::min()},
        std::int64_t{-2},
        std::int64_t{0x0102030405060708},
        std::int64_t{I64::max()},
        std::uint64_t{0},
        std::uint64_t{0x8000000000000001},
        std::uint64_t{0xFFFFFFFFFFFFFFFF},
        1.5F,
        -0.0F,
        0.1F,
        F::denorm_min(),
        F::max(),
        F::lowest(),
        F::infinity(),
        -F::infinity(),
        F::quiet_NaN(),
        1.5,
        -0.0,
        0.1,
        D::denorm_min(),
        D::max(),
        D::lowest(),
        D::infinity(),
        -D::infinity(),
        D::quiet_NaN(),
        std::string(),
        std::string("ios"),
        std::string("h\xC3\xA9llo"),
        std::string("a\0b", 3),
        std::string(300, 'x'),
        std::vector<std::uint8_t>{},
        std::vector<std::uint8_t>{0x00, 0xFF, 0x01},
        std::vector<std::uint8_t>(70000, 0xA5),
    };
}

// The digits are lower case because the tests compare this text directly with the output of
// Python's bytes.hex(), which is lower case too.
inline std::string hexOf(const void* data, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
        // The high half comes first: 0xA5 gives 'a' from 0xA5 >> 4 = 10 and then '5' from 0xA5 &
        // 15 = 5.
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

inline std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    return hexOf(bytes.data(), bytes.size());
}

// A Python expression giving the packed bytes of the value.
inline std::string pythonPack(const Value& value) {
    // The unary plus promotes the one-byte types to int, so the stream prints them as digits.
    // Without it an int8_t of 65 would be written as the letter A and the script would be wrong.
    const auto number = [](const char* format, auto v) {
        std::ostringstream out;
        out << "struct.pack('" << format << "', " << +v << ")";
        return out.str();
    };
    // %a prints a double exactly in hexadecimal, and float.fromhex reads it back without rounding:
    // 1.5 becomes 0x1.8p+0. Infinities and NaN come out as words that fromhex also accepts. The
    // sign of -0.0 is kept.
    const auto real = [](const char* format, double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%a", v);
        return std::string("struct.pack('") + format + "', float.fromhex('" + text + "'))";
    };
    // Strings and byte blocks share one layout, a 4-byte length and then the content. The Python
    // lambda gives the bytes a name, so they can be both measured and appended with their hex
    // written once. "ios" gives 03000000696f73.
    const auto block = [](const void* data, std::size_t length) {
        return "(lambda b: struct.pack('<I', len(b)) + b)(bytes.fromhex('" + hexOf(data, length) + "'))";
    };
    // A local struct cannot use the function's variables directly, so the three lambdas are passed
    // in as references. They only have to live until std::visit returns.
    struct Visitor {
        decltype(number)& n;
        decltype(real)& r;
        decltype(block)& b;
        // The '<' in the formats asks struct for little-endian order, fixed sizes and no padding,
        // so the reference does not depend on the machine that runs Python.
        std::string operator()(std::int8_t v) const { return n("<b", v); }
        std::string operator()(std::uint8_t v) const { return n("<B", v); }
        std::string operator()(std::int16_t v) const { return n("<h", v); }
        std::string operator()(std::uint16_t v) const { return n("<H", v); }
        std::string operator()(std::int32_t v) const { return n("<i", v); }
        std::string operator()(std::uint32_t v) const { return n("<I", v); }
        std::string operator()(std::int64_t v) const { return n("<q", v); }
        std::string operator()(std::uint64_t v) const { return n("<Q", v); }
        // Widening a float to double is exact, so packing with '<f' gets back the same float.
        std::string operator()(float v) const { return r("<f", v); }
        std::string operator()(double v) const { return r("<d", v); }
        std::string operator()(const std::string& v) const { return b(v.data(), v.size()); }
        std::string operator()(const std::vector<std::uint8_t>& v) const { return b(v.data(), v.size()); }
    };
    return std::visit(Visitor{number, real, block}, value);
}

// The hex of each value's packed bytes, one per table entry, computed by Python.
inline std::vector<std::string> pythonPackedHex(const std::vector<Value>& values) {
    // One Python run serves the whole table. Each value becomes an element of a list in the script
    // and is printed on its own line, so the order of the output is the order of the table.
    std::string script = "import struct\nvalues = [\n";
    for (const Value& value : values) {
        script += "    " + pythonPack(value) + ",\n";
    }
    script += "]\nfor v in values:\n    print(v.hex())\n";
    std::istringstream lines(runPython(script));
    std::vector<std::string> hex;
    // Fewer printed lines give a shorter vector, so callers compare its size with the table's
    // before they index into it.
    for (std::string line; std::getline(lines, line);) {
        hex.push_back(line);
    }
    return hex;
}

// Calls the encode method that belongs to the held type and passes on the position it returns. The
// overloads match the types exactly, which keeps int8_t and uint8_t, or a string and a byte block,
// on their own methods.
inline unsigned int encodeValue(platform::serialization::Encoder& encoder, const Value& value) {
    struct Visitor {
        platform::serialization::Encoder& e;
        unsigned int operator()(std::int8_t v) const { return e.encodeInt8(v); }
        unsigned int operator()(std::uint8_t v) const { return e.encodeUInt8(v); }
        unsigned int operator()(std::int16_t v) const { return e.encodeInt16(v); }
        unsigned int operator()(std::uint16_t v) const { return e.encodeUInt16(v); }
        unsigned int operator()(std::int32_t v) const { return e.encodeInt32(v); }
        unsigned int operator()(std::uint32_t v) const { return e.encodeUInt32(v); }
        unsigned int operator()(std::int64_t v) const { return e.encodeInt64(v); }
        unsigned int operator()(std::uint64_t v) const { return e.encodeUInt64(v); }
        unsigned int operator()(float v) const { return e.encodeFloat(v); }
        unsigned int operator()(double v) const { return e.encodeDouble(v); }
        unsigned int operator()(const std::string& v) const { return e.encodeString(v); }
        unsigned int operator()(const std::vector<std::uint8_t>& v) const { return e.encodeBytes(v); }
    };
    return std::visit(Visitor{encoder}, value);
}

// Reads a value of the same type as `like`.
inline Value decodeLike(platform::serialization::Decoder& decoder, const Value& like) {
    // The parameters have no names because only their types count: they choose the decode call,
    // and the contents of `like` are ignored. A caller can therefore pass the expected value
    // itself.
    struct Visitor {
        platform::serialization::Decoder& d;
        Value operator()(std::int8_t) const { return d.decodeInt8(); }
        Value operator()(std::uint8_t) const { return d.decodeUInt8(); }
        Value operator()(std::int16_t) const { return d.decodeInt16(); }
        Value operator()(std::uint16_t) const { return d.decodeUInt16(); }
        Value operator()(std::int32_t) const { return d.decodeInt32(); }
        Value operator()(std::uint32_t) const { return d.decodeUInt32(); }
        Value operator()(std::int64_t) const { return d.decodeInt64(); }
        Value operator()(std::uint64_t) const { return d.decodeUInt64(); }
        Value operator()(float) const { return d.decodeFloat(); }
        Value operator()(double) const { return d.decodeDouble(); }
        Value operator()(const std::string&) const { return d.decodeString(); }
        Value operator()(const std::vector<std::uint8_t>&) const { return d.decodeBytes(); }
    };
    return std::visit(Visitor{decoder}, like);
}

// Equal types and equal bits (so NaN equals NaN and -0.0 differs from 0.0).
inline bool sameBits(const Value& a, const Value& b) {
    // This has to come first, because std::get below throws if b holds another type than a.
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* f = std::get_if<float>(&a)) {
        // Comparing the bits as integers avoids the floating-point ==, under which NaN differs
        // from itself and -0.0 equals 0.0.
        return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    if (const auto* d = std::get_if<double>(&a)) {
        return std::bit_cast<std::uint64_t>(*d) == std::bit_cast<std::uint64_t>(std::get<double>(b));
    }
    // For integers, strings and byte blocks, equal values mean equal bytes, so the variant's own
    // comparison is enough.
    return a == b;
}

// Labels a value in failure messages with its Python expression, cut to 80 characters because the
// 70000-byte block alone would fill 140000 hex digits. Shorter expressions are kept whole.
inline std::string describe(const Value& value) {
    return pythonPack(value).substr(0, 80);
}

}  // namespace kr::test
