#include "os/plist/PropertyListSerialization.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/core/Base64.h"

namespace os::plist {

namespace {

constexpr int kMaxDepth = 256;
// Bytes of strings and data, plus a few per container element, that a read may produce.
constexpr std::size_t kMaxExpansion = std::size_t{64} << 20;
constexpr std::size_t kElementCost = 16;

// ---------------------------------------------------------------------------------------------
// Text helpers shared by both formats

void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

[[nodiscard]] bool isValidCodePoint(std::uint32_t codePoint) {
    return codePoint != 0 && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

[[nodiscard]] bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

[[nodiscard]] std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

[[nodiscard]] bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

[[nodiscard]] std::optional<std::int64_t> parseInteger(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > kMax + 1) {
            return std::nullopt;
        }
        return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                     : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

[[nodiscard]] std::optional<double> parseReal(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    std::string_view unsignedText = text;
    if (!unsignedText.empty() && (unsignedText.front() == '+' || unsignedText.front() == '-')) {
        negative = unsignedText.front() == '-';
        unsignedText.remove_prefix(1);
    }
    if (equalsIgnoringCase(unsignedText, "nan")) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (equalsIgnoringCase(unsignedText, "inf") || equalsIgnoringCase(unsignedText, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (unsignedText.empty() || !(std::isdigit(static_cast<unsigned char>(unsignedText.front())) != 0 ||
                                  unsignedText.front() == '.')) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(unsignedText.data(), unsignedText.data() + unsignedText.size(), value);
    if (ec != std::errc() || end != unsignedText.data() + unsignedText.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

[[nodiscard]] int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// White space anywhere is ignored; padding may be left out; nothing but padding may follow it.
[[nodiscard]] std::optional<Data> decodeBase64(std::string_view text) {
    Data out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    bool padded = false;
    for (const char c : text) {
        if (isSpace(c)) {
            continue;
        }
        if (c == '=') {
            padded = true;
            continue;
        }
        const int digit = base64Digit(c);
        if (digit < 0 || padded) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    if (count == 1) {
        return std::nullopt;
    }
    if (count == 2) {
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return out;
}

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
[[nodiscard]] std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

[[nodiscard]] Civil civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Seconds from 1970-01-01 to the reference date 2001-01-01.
constexpr double kReferenceEpoch = 978307200.0;

// ---------------------------------------------------------------------------------------------
// XML

class XmlReader {
public:
    XmlReader(const char* data, std::size_t size, std::string& error)
        : m_at(data), m_end(data + size), m_error(error) {}

    [[nodiscard]] std::optional<Value> document() {
        if (startsWith("\xEF\xBB\xBF")) {
            m_at += 3;
        }
        if (!skipMisc()) {
            return std::nullopt;
        }
        Tag plist;
        if (!openTag(plist) || plist.name != "plist") {
            return fail("the document is not a property list (no <plist> element)");
        }
        if (plist.selfClosing) {
            return fail("the property list holds no value");
        }
        Value value;
        if (!skipMisc() || !parseValue(value, 1) || !skipMisc() || !closeTag("plist") || !skipMisc()) {
            return std::nullopt;
        }
        if (m_at != m_end) {
            return fail("text follows the property list");
        }
        return value;
    }

private:
    struct Tag {
        std::string name;
        bool selfClosing = false;
    };

    std::nullopt_t fail(const std::string& reason) {
        if (m_error.empty()) {
            m_error = reason;
        }
        return std::nullopt;
    }

    [[nodiscard]] bool startsWith(std::string_view prefix) const {
        return static_cast<std::size_t>(m_end - m_at) >= prefix.size() &&
               std::memcmp(m_at, prefix.data(), prefix.size()) == 0;
    }

    // Moves past `terminator`; false when the text ends first.
    bool skipPast(std::string_view terminator) {
        const std::string_view rest(m_at, static_cast<std::size_t>(m_end - m_at));
        const std::size_t found = rest.find(terminator);
        if (found == std::string_view::npos) {
            return false;
        }
        m_at += found + terminator.size();
        return true;
    }

    // White space, comments, processing instructions and the document type.
    bool skipMisc() {
        for (;;) {
            while (m_at != m_end && isSpace(*m_at)) {
                ++m_at;
            }
            if (startsWith("<!--")) {
                if (!skipPast("-->")) {
                    fail("a comment is not closed");
                    return false;
                }
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) {
                    fail("a processing instruction is not closed");
                    return false;
                }
            } else if (startsWith("<!DOCTYPE")) {
                int brackets = 0;
                for (m_at += 9;; ++m_at) {
                    if (m_at == m_end) {
                        fail("the document type is not closed");
                        return false;
                    }
                    if (*m_at == '[') {
                        ++brackets;
                    } else if (*m_at == ']') {
                        --brackets;
                    } else if (*m_at == '>' && brackets <= 0) {
                        ++m_at;
                        break;
                    }
                }
            } else {
                return true;
            }
        }
    }

    [[nodiscard]] static bool isNameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == ':' ||
               c == '.';
    }

    // "<name attributes>" or "<name attributes/>".
    bool openTag(Tag& tag) {
        if (m_at == m_end || *m_at != '<') {
            fail("an element was expected");
            return false;
        }
        ++m_at;
        const char* const nameStart = m_at;
        while (m_at != m_end && isNameChar(*m_at)) {
            ++m_at;
        }
        if (m_at == nameStart) {
            fail("an element has no name");
            return false;
        }
        tag.name.assign(nameStart, m_at);
        tag.selfClosing = false;
        while (m_at != m_end) {
            const char c = *m_at;
            if (c == '>') {
                ++m_at;
                return true;
            }
            if (c == '/' && m_at + 1 != m_end && m_at[1] == '>') {
                m_at += 2;
                tag.selfClosing = true;
                return true;
            }
            if (c == '"' || c == '\'') {
                const char* const close = static_cast<const char*>(
                    std::memchr(m_at + 1, c, static_cast<std::size_t>(m_end - m_at - 1)));
                if (close == nullptr) {
                    break;
                }
                m_at = close + 1;
                continue;
            }
            if (c == '<') {
                break;
            }
            ++m_at;
        }
        fail("the element <" + tag.name + "> is not closed");
        return false;
    }

    bool closeTag(const std::string& name) {
        if (!startsWith("</")) {
            fail("</" + name + "> was expected");
            return false;
        }
        m_at += 2;
        if (static_cast<std::size_t>(m_end - m_at) < name.size() ||
            std::memcmp(m_at, name.data(), name.size()) != 0) {
            fail("</" + name + "> was expected");
            return false;
        }
        m_at += name.size();
        while (m_at != m_end && isSpace(*m_at)) {
            ++m_at;
        }
        if (m_at == m_end || *m_at != '>') {
            fail("</" + name + "> was expected");
            return false;
        }
        ++m_at;
        return true;
    }

    bool spend(std::size_t bytes) {
        if (bytes > kMaxExpansion - m_spent) {
            fail("the property list is larger than 64 MiB");
            return false;
        }
        m_spent += bytes;
        return true;
    }

    // The character data of an element up to its end tag, entities resolved.
    bool text(const Tag& tag, std::string& out) {
        out.clear();
        if (tag.selfClosing) {
            return true;
        }
        for (;;) {
            if (m_at == m_end) {
                fail("<" + tag.name + "> is not closed");
                return false;
            }
            const char c = *m_at;
            if (c == '<') {
                if (startsWith("<![CDATA[")) {
                    const char* const start = m_at + 9;
                    m_at = start;
                    if (!skipPast("]]>")) {
                        fail("a CDATA section is not closed");
                        return false;
                    }
                    out.append(start, m_at - 3);
                } else if (startsWith("<!--")) {
                    if (!skipPast("-->")) {
                        fail("a comment is not closed");
                        return false;
                    }
                } else if (startsWith("</")) {
                    return spend(out.size()) && closeTag(tag.name);
                } else {
                    fail("<" + tag.name + "> holds an element");
                    return false;
                }
            } else if (c == '&') {
                if (!entity(out)) {
                    return false;
                }
            } else {
                const char* const run = m_at;
                while (m_at != m_end && *m_at != '<' && *m_at != '&') {
                    ++m_at;
                }
                out.append(run, m_at);
            }
        }
    }

    bool entity(std::string& out) {
        const char* const semicolon =
            static_cast<const char*>(std::memchr(m_at, ';', std::min<std::size_t>(m_end - m_at, 16)));
        if (semicolon == nullptr) {
            fail("an entity is not closed");
            return false;
        }
        const std::string_view name(m_at + 1, static_cast<std::size_t>(semicolon - m_at - 1));
        m_at = semicolon + 1;
        static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed = {
            {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}}};
        for (const auto& [entityName, character] : kNamed) {
            if (name == entityName) {
                out += character;
                return true;
            }
        }
        if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t codePoint = 0;
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), codePoint, hex ? 16 : 10);
            if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() &&
                isValidCodePoint(codePoint)) {
                appendUtf8(out, codePoint);
                return true;
            }
        }
        fail("an entity is unknown or out of range");
        return false;
    }

    bool parseValue(Value& out, int depth) {
        if (depth > kMaxDepth) {
            fail("the property list nests deeper than 256 levels");
            return false;
        }
        Tag tag;
        if (!openTag(tag) || !spend(kElementCost)) {
            return false;
        }
        const std::string& name = tag.name;
        if (name == "dict") {
            return parseDictionary(tag, out, depth);
        }
        if (name == "array") {
            Array items;
            if (!tag.selfClosing) {
                for (;;) {
                    if (!skipMisc()) {
                        return false;
                    }
                    if (startsWith("</")) {
                        if (!closeTag(name)) {
                            return false;
                        }
                        break;
                    }
                    Value item;
                    if (!parseValue(item, depth + 1)) {
                        return false;
                    }
                    items.push_back(std::move(item));
                }
            }
            out = Value(std::move(items));
            return true;
        }
        if (name == "true" || name == "false") {
            std::string content;
            if (!text(tag, content) || !trimmed(content).empty()) {
                fail("<" + name + "> holds text");
                return false;
            }
            out = Value(name == "true");
            return true;
        }
        std::string content;
        if (name != "string" && name != "integer" && name != "real" && name != "data" && name != "date") {
            fail("<" + name + "> is no property-list value");
            return false;
        }
        if (!text(tag, content)) {
            return false;
        }
        if (name == "string") {
            out = Value(std::move(content));
        } else if (name == "integer") {
            const auto number = parseInteger(content);
            if (!number) {
                fail("an integer is not a whole number within 64 bits");
                return false;
            }
            out = Value(*number);
        } else if (name == "real") {
            const auto number = parseReal(content);
            if (!number) {
                fail("a real is not a number");
                return false;
            }
            out = Value(*number);
        } else if (name == "data") {
            auto bytes = decodeBase64(content);
            if (!bytes) {
                fail("data is not base64");
                return false;
            }
            out = Value(std::move(*bytes));
        } else {
            const auto date = PropertyListSerialization::parseDate(std::string(trimmed(content)));
            if (!date) {
                fail("a date is not of the form YYYY-MM-DDTHH:MM:SSZ");
                return false;
            }
            out = Value(*date);
        }
        return true;
    }

    bool parseDictionary(const Tag& tag, Value& out, int depth) {
        Dictionary entries;
        if (!tag.selfClosing) {
            for (;;) {
                if (!skipMisc()) {
                    return false;
                }
                if (startsWith("</")) {
                    if (!closeTag("dict")) {
                        return false;
                    }
                    break;
                }
                Tag keyTag;
                std::string key;
                if (!openTag(keyTag)) {
                    return false;
                }
                if (keyTag.name != "key") {
                    fail("a dictionary entry does not begin with <key>");
                    return false;
                }
                if (!text(keyTag, key) || !skipMisc()) {
                    return false;
                }
                if (startsWith("</")) {
                    fail("the key '" + key + "' has no value");
                    return false;
                }
                Value value;
                if (!parseValue(value, depth + 1)) {
                    return false;
                }
                if (!entries.emplace(std::move(key), std::move(value)).second) {
                    fail("a dictionary holds a key twice");
                    return false;
                }
            }
        }
        out = Value(std::move(entries));
        return true;
    }

    const char* m_at;
    const char* m_end;
    std::string& m_error;
    std::size_t m_spent = 0;
};

void appendEscaped(std::string& out, const std::string& text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
}

void appendReal(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "+infinity" : "-infinity";
        return;
    }
    // The shortest text that reads back as the same double.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, ec == std::errc() ? end : text);
}

void writeValue(std::string& out, const Value& value, int depth) {
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    out += indent;
    if (const auto* dictionary = value.get<Dictionary>()) {
        if (dictionary->empty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        for (const auto& [key, item] : *dictionary) {
            out += indent;
            out += "\t<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            writeValue(out, item, depth + 1);
        }
        out += indent + "</dict>\n";
    } else if (const auto* array = value.get<Array>()) {
        if (array->empty()) {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (const Value& item : *array) {
            writeValue(out, item, depth + 1);
        }
        out += indent + "</array>\n";
    } else if (const auto* text = value.get<std::string>()) {
        out += "<string>";
        appendEscaped(out, *text);
        out += "</string>\n";
    } else if (const auto* integer = value.get<std::int64_t>()) {
        out += "<integer>" + std::to_string(*integer) + "</integer>\n";
    } else if (const auto* real = value.get<double>()) {
        out += "<real>";
        appendReal(out, *real);
        out += "</real>\n";
    } else if (const auto* flag = value.get<bool>()) {
        out += *flag ? "<true/>\n" : "<false/>\n";
    } else if (const auto* data = value.get<Data>()) {
        std::string encoded(static_cast<std::size_t>(engine::base64::encodedLength(data->size())), '\0');
        std::size_t length = encoded.size();
        if (!engine::base64::encode(data->data(), data->size(), encoded.data(), length)) {
            length = 0;
        }
        encoded.resize(length);
        out += "<data>" + encoded + "</data>\n";
    } else if (const auto* date = value.get<Date>()) {
        out += "<date>" + PropertyListSerialization::formatDate(*date) + "</date>\n";
    }
}

// ---------------------------------------------------------------------------------------------
// Binary

class BinaryReader {
public:
    BinaryReader(const std::uint8_t* data, std::size_t size, std::string& error)
        : m_data(data), m_size(size), m_error(error) {}

    [[nodiscard]] std::optional<Value> document() {
        constexpr std::size_t kHeader = 8;
        constexpr std::size_t kTrailer = 32;
        if (m_size < kHeader + kTrailer + 1) {
            return fail("the binary property list is too short");
        }
        const std::uint8_t* const trailer = m_data + m_size - kTrailer;
        m_offset_size = trailer[6];
        m_reference_size = trailer[7];
        const std::uint64_t objects = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        const std::uint64_t table = bigEndian(trailer + 24, 8);
        m_objects_end = m_size - kTrailer;
        if (m_offset_size < 1 || m_offset_size > 8 || m_reference_size < 1 || m_reference_size > 8) {
            return fail("the binary property list has offsets or references of an impossible size");
        }
        if (objects == 0 || top >= objects || table < kHeader || table > m_objects_end ||
            objects > (m_objects_end - table) / m_offset_size) {
            return fail("the binary property list's offset table does not fit the file");
        }
        m_object_count = objects;
        m_table = table;
        m_on_path.assign(static_cast<std::size_t>(objects), false);
        Value value;
        if (!object(top, value, 1)) {
            return std::nullopt;
        }
        return value;
    }

private:
    std::nullopt_t fail(const std::string& reason) {
        if (m_error.empty()) {
            m_error = reason;
        }
        return std::nullopt;
    }

    bool failed(const std::string& reason) {
        fail(reason);
        return false;
    }

    [[nodiscard]] static std::uint64_t bigEndian(const std::uint8_t* at, std::size_t bytes) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            value = (value << 8) | at[i];
        }
        return value;
    }

    // Whether [at, at + length) lies within the objects.
    [[nodiscard]] bool within(std::uint64_t at, std::uint64_t length) const {
        return at <= m_objects_end && length <= m_objects_end - at;
    }

    bool spend(std::uint64_t bytes) {
        if (bytes > kMaxExpansion - m_spent) {
            return failed("the property list is larger than 64 MiB");
        }
        m_spent += static_cast<std::size_t>(bytes);
        return true;
    }

    // The length of an object: the marker's low nibble, or an integer object after it.
    bool length(std::uint64_t& at, std::uint8_t low, std::uint64_t& out) {
        if (low != 0x0F) {
            out = low;
            return true;
        }
        if (!within(at, 1) || (m_data[at] >> 4) != 0x1 || (m_data[at] & 0x0F) > 3) {
            return failed("an object's length is not an integer");
        }
        const std::uint64_t bytes = std::uint64_t{1} << (m_data[at] & 0x0F);
        if (!within(at + 1, bytes)) {
            return failed("an object's length runs past the objects");
        }
        out = bigEndian(m_data + at + 1, static_cast<std::size_t>(bytes));
        at += 1 + bytes;
        return true;
    }

    bool object(std::uint64_t index, Value& out, int depth) {
        if (depth > kMaxDepth) {
            return failed("the property list nests deeper than 256 levels");
        }
        if (index >= m_object_count) {
            return failed("a reference names no object");
        }
        if (m_on_path[index]) {
            return failed("an object contains itself");
        }
        const std::uint64_t offset = bigEndian(m_data + m_table + index * m_offset_size, m_offset_size);
        if (offset < 8 || !within(offset, 1) || !spend(kElementCost)) {
            return failed("an object lies outside the file");
        }
        m_on_path[index] = true;
        const bool ok = objectAt(offset, out, depth);
        m_on_path[index] = false;
        return ok;
    }

    bool objectAt(std::uint64_t at, Value& out, int depth) {
        const std::uint8_t marker = m_data[at++];
        const std::uint8_t kind = marker >> 4;
        const std::uint8_t low = marker & 0x0F;
        switch (kind) {
            case 0x0:
                if (marker == 0x08 || marker == 0x09) {
                    out = Value(marker == 0x09);
                    return true;
                }
                return failed("the binary property list holds a null or fill object");
            case 0x1:
                return integer(at, low, out);
            case 0x2: {
                if (low != 2 && low != 3) {
                    return failed("a real is neither 4 nor 8 bytes");
                }
                const std::size_t bytes = std::size_t{1} << low;
                if (!within(at, bytes)) {
                    return failed("a real runs past the objects");
                }
                const std::uint64_t bits = bigEndian(m_data + at, bytes);
                if (bytes == 4) {
                    float value = 0.0F;
                    const auto narrow = static_cast<std::uint32_t>(bits);
                    std::memcpy(&value, &narrow, sizeof value);
                    out = Value(static_cast<double>(value));
                } else {
                    double value = 0.0;
                    std::memcpy(&value, &bits, sizeof value);
                    out = Value(value);
                }
                return true;
            }
            case 0x3: {
                if (marker != 0x33 || !within(at, 8)) {
                    return failed("a date is not an 8-byte real");
                }
                const std::uint64_t bits = bigEndian(m_data + at, 8);
                double seconds = 0.0;
                std::memcpy(&seconds, &bits, sizeof seconds);
                out = Value(Date{seconds});
                return true;
            }
            case 0x4:
            case 0x5: {
                std::uint64_t count = 0;
                if (!length(at, low, count) || !within(at, count) || !spend(count)) {
                    return failed("data or a string runs past the objects");
                }
                const auto* const begin = m_data + at;
                if (kind == 0x4) {
                    out = Value(Data(begin, begin + count));
                    return true;
                }
                for (std::uint64_t i = 0; i < count; ++i) {
                    if (begin[i] >= 0x80) {
                        return failed("an ASCII string holds a byte above 127");
                    }
                }
                out =
                    Value(std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(count)));
                return true;
            }
            case 0x6:
                return utf16(at, low, out);
            case 0xA:
            case 0xD:
                return container(at, kind == 0xD, low, out, depth);
            default:
                return failed("the binary property list holds an object of a kind no property list has");
        }
    }

    bool integer(std::uint64_t at, std::uint8_t low, Value& out) {
        if (low > 4) {
            return failed("an integer is longer than 16 bytes");
        }
        const std::size_t bytes = std::size_t{1} << low;
        if (!within(at, bytes)) {
            return failed("an integer runs past the objects");
        }
        if (bytes == 16) {
            // Two's complement over 128 bits; only values within signed 64 bits are kept.
            const std::uint64_t high = bigEndian(m_data + at, 8);
            const std::uint64_t lowBits = bigEndian(m_data + at + 8, 8);
            const bool negative = (lowBits >> 63) != 0;
            if (high != (negative ? ~std::uint64_t{0} : 0)) {
                return failed("an integer lies outside signed 64 bits");
            }
            out = Value(static_cast<std::int64_t>(lowBits));
            return true;
        }
        const std::uint64_t value = bigEndian(m_data + at, bytes);
        // Eight-byte integers are signed; shorter ones unsigned.
        out = Value(static_cast<std::int64_t>(value));
        return true;
    }

    bool utf16(std::uint64_t at, std::uint8_t low, Value& out) {
        std::uint64_t units = 0;
        if (!length(at, low, units) || units > m_objects_end || !within(at, units * 2) || !spend(units * 3)) {
            return failed("a string runs past the objects");
        }
        std::string text;
        for (std::uint64_t i = 0; i < units; ++i) {
            std::uint32_t unit = static_cast<std::uint32_t>(bigEndian(m_data + at + i * 2, 2));
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (i + 1 >= units) {
                    return failed("a string holds a lone surrogate");
                }
                const auto next = static_cast<std::uint32_t>(bigEndian(m_data + at + (i + 1) * 2, 2));
                if (next < 0xDC00 || next > 0xDFFF) {
                    return failed("a string holds a lone surrogate");
                }
                unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
            if (!isValidCodePoint(unit)) {
                return failed("a string holds a lone surrogate or a NUL");
            }
            appendUtf8(text, unit);
        }
        out = Value(std::move(text));
        return true;
    }

    bool container(std::uint64_t at, bool dictionary, std::uint8_t low, Value& out, int depth) {
        std::uint64_t count = 0;
        if (!length(at, low, count)) {
            return false;
        }
        const std::uint64_t references = dictionary ? 2 : 1;
        if (count > m_objects_end / (m_reference_size * references) ||
            !within(at, count * m_reference_size * references)) {
            return failed("a container's references run past the objects");
        }
        const auto reference = [&](std::uint64_t i) {
            return bigEndian(m_data + at + i * m_reference_size, m_reference_size);
        };
        if (!dictionary) {
            Array items;
            items.reserve(static_cast<std::size_t>(count));
            for (std::uint64_t i = 0; i < count; ++i) {
                Value item;
                if (!object(reference(i), item, depth + 1)) {
                    return false;
                }
                items.push_back(std::move(item));
            }
            out = Value(std::move(items));
            return true;
        }
        Dictionary entries;
        for (std::uint64_t i = 0; i < count; ++i) {
            Value key;
            Value item;
            if (!object(reference(i), key, depth + 1) || !object(reference(count + i), item, depth + 1)) {
                return false;
            }
            auto* const name = key.get<std::string>();
            if (name == nullptr) {
                return failed("a dictionary key is not a string");
            }
            if (!entries.emplace(std::move(*name), std::move(item)).second) {
                return failed("a dictionary holds a key twice");
            }
        }
        out = Value(std::move(entries));
        return true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::string& m_error;
    std::size_t m_offset_size = 0;
    std::size_t m_reference_size = 0;
    std::uint64_t m_object_count = 0;
    std::uint64_t m_table = 0;
    std::uint64_t m_objects_end = 0;
    std::vector<bool> m_on_path;
    std::size_t m_spent = 0;
};

}  // namespace

std::optional<Value> PropertyListSerialization::read(const void* data, std::size_t size, std::string& error) {
    error.clear();
    if (data == nullptr || size == 0) {
        error = "the file is empty";
        return std::nullopt;
    }
    const auto* const bytes = static_cast<const std::uint8_t*>(data);
    if (size >= 8 && std::memcmp(bytes, "bplist0", 7) == 0) {
        return BinaryReader(bytes, size, error).document();
    }
    return XmlReader(static_cast<const char*>(data), size, error).document();
}

std::string PropertyListSerialization::writeXML(const Value& value) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    writeValue(out, value, 0);
    out += "</plist>\n";
    return out;
}

std::optional<Date> PropertyListSerialization::parseDate(const std::string& text) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto field = [&text](std::size_t at, std::size_t length, unsigned& out) {
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + length, out);
        return ec == std::errc() && end == text.data() + at + length;
    };
    unsigned year = 0;
    unsigned month = 0;
    unsigned day = 0;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    if (!field(0, 4, year) || !field(5, 2, month) || !field(8, 2, day) || !field(11, 2, hour) ||
        !field(14, 2, minute) || !field(17, 2, second)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) {
        return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(year, month, day);
    const double unixSeconds = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    return Date{unixSeconds - kReferenceEpoch};
}

std::string PropertyListSerialization::formatDate(const Date& date) {
    double unixSeconds = std::floor(date.seconds + kReferenceEpoch);
    if (std::isnan(unixSeconds)) {
        unixSeconds = kReferenceEpoch;
    }
    // Years 0 to 9999 only: the form has four digits for the year.
    unixSeconds = std::clamp(unixSeconds, -62167219200.0, 253402300799.0);
    const auto total = static_cast<std::int64_t>(unixSeconds);
    std::int64_t days = total / 86400;
    std::int64_t rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const Civil civil = civilFromDays(days);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(civil.year), civil.month, civil.day,
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return text;
}

}  // namespace os::plist
