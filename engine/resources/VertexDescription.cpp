/*
 * Builds vertex layouts from text or fixed lists, edits them, and hashes, scores and compares
 * them. Parsing flattens the punctuation to blanks, scans each entry into name, type keyword and
 * count, and turns the first two into table indices that serve directly as slot and data type.
 * Offsets live in the packed element words while the stride is kept apart, so code that changes
 * one must keep the other in step.
 */
#include "engine/resources/VertexDescription.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/MurmurHash3.h"
#include "engine/core/dbg/Print.h"

namespace engine {

namespace {

// The index of a keyword is its DataType value and the index of a name below is its Slot;
// fromString uses both directly, so the tables must keep the order of the enums.
constexpr const char* kTypeKeywords[] = {"i8", "u8", "i16", "u16", "i32", "u32", "f32", "f64"};
constexpr const char* kSlotNames[] = {"vertex",     "normal",     "color",        "tex_coord",
                                      "tex_coord2", "point_size", "bone_weights", "bone_indices"};
// The longest name and type keyword an entry is read with.
constexpr std::size_t kNameLength = 20;
constexpr std::size_t kTypeLength = 3;

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Reads an entry the way the format "%20s %3s %d" does: a word of at most 20 characters, a word of
// at most 3 (which may continue the first when that was cut), and a signed decimal number. False when
// fewer than the three items are there. A number beyond the int range reads as the nearest limit.
class EntryScanner {
public:
    explicit EntryScanner(std::string_view text) : m_text(text) {}

    // Takes at most maxLength characters and leaves the rest for the next read. A 22-letter name
    // yields its first 20 letters here and its last 2 as the type, after which number() meets the
    // real keyword and the entry fails.
    bool word(std::size_t maxLength, std::string& out) {
        skipBlanks();
        const std::size_t start = m_at;
        while (m_at < m_text.size() && m_at - start < maxLength && !isBlank(m_text[m_at])) {
            ++m_at;
        }
        out.assign(m_text.substr(start, m_at - start));
        return m_at > start;
    }

    bool number(int& out) {
        skipBlanks();
        bool negative = false;
        if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) {
            negative = m_text[m_at] == '-';
            ++m_at;
        }
        long long value = 0;
        bool digits = false;
        while (m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at])) != 0) {
            digits = true;
            // Capping at INT_MAX + 1 after each digit keeps the product well inside long long
            // however many digits follow, and leaves room for -2147483648, whose magnitude is one
            // more than INT_MAX.
            value =
                std::min<long long>(value * 10 + (m_text[m_at] - '0'), static_cast<long long>(INT_MAX) + 1);
            ++m_at;
        }
        if (!digits) {
            return false;
        }
        value = negative ? -value : value;
        out = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
        return true;
    }

private:
    void skipBlanks() {
        while (m_at < m_text.size() && isBlank(m_text[m_at])) {
            ++m_at;
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

std::optional<std::uint32_t> typeOfKeyword(const std::string& keyword) {
    for (std::uint32_t type = 0; type < std::size(kTypeKeywords); ++type) {
        if (keyword == kTypeKeywords[type]) {
            return type;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> slotOfName(const std::string& name) {
    for (std::size_t slot = 0; slot < std::size(kSlotNames); ++slot) {
        if (name == kSlotNames[slot]) {
            return slot;
        }
    }
    return std::nullopt;
}

// Spells the value out low byte first, so the bytes hashed do not depend on the machine's byte
// order. Callers pass the previous result as the seed, which makes the order of the values count.
std::uint32_t chain(std::uint32_t value, std::uint32_t seed) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 24)};
    std::uint32_t out = 0;
    MurmurHash3_x86_32(bytes, 4, seed, &out);
    return out;
}

VertexDescription makeLayout(std::initializer_list<std::pair<std::size_t, std::uint32_t>> elements) {
    VertexDescription description;
    std::uint32_t offset = 0;
    for (const auto& [slot, count] : elements) {
        const auto element = VertexDescription::Element::make(VertexDescription::DataType_F32, count, offset);
        description.setElement(slot, element);
        offset += element.size();
    }
    description.setStride(offset);
    return description;
}

}  // namespace

// An unknown code gives an empty string, not null, so the result can be printed directly.
const char* VertexDescription::typeKeyword(std::uint32_t type) {
    return type < std::size(kTypeKeywords) ? kTypeKeywords[type] : "";
}

const char* VertexDescription::slotName(std::size_t slot) {
    return slot < std::size(kSlotNames) ? kSlotNames[slot] : "";
}

const VertexDescription& VertexDescription::predefinedVertex() {
    static const VertexDescription layout = makeLayout({{Slot_Vertex, 3}});
    return layout;
}

const VertexDescription& VertexDescription::predefinedVertexColor() {
    static const VertexDescription layout = makeLayout({{Slot_Vertex, 3}, {Slot_Color, 4}});
    return layout;
}

const VertexDescription& VertexDescription::predefinedVertexTexCoords() {
    static const VertexDescription layout = makeLayout({{Slot_Vertex, 3}, {Slot_TexCoord, 2}});
    return layout;
}

VertexDescription VertexDescription::fromString(const std::string& text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (const char c : text) {
        // Written spaces vanish and the punctuation becomes the separator: "vertex < f32, 3 >"
        // turns into "vertex f32 3 ".
        if (c == ' ') {
            continue;
        }
        cleaned.push_back(c == '<' || c == ',' || c == '>' ? ' ' : c);
    }

    VertexDescription description;
    // Wide enough that no text of entries can overflow it.
    std::uint64_t offset = 0;
    std::size_t start = 0;
    while (start <= cleaned.size()) {
        std::size_t end = cleaned.find('|', start);
        if (end == std::string::npos) {
            end = cleaned.size();
        }
        EntryScanner scanner(std::string_view(cleaned).substr(start, end - start));
        // Moved on before any continue below, or a skipped entry would be read forever. After the
        // last entry start is the size plus one, which ends the loop.
        start = end + 1;

        std::string name;
        std::string type;
        int count = 0;
        // An incomplete entry, such as the empty one after a trailing "|", is skipped without a
        // message and takes no bytes.
        if (!scanner.word(kNameLength, name) || !scanner.word(kTypeLength, type) || !scanner.number(count)) {
            continue;
        }
        if (count < 0) {
            dbg::print(
                "VertexDescription::fromString - ERROR - '%d' is not a valid element count for '%s', "
                "returning "
                "empty VertexDescription.",
                count, name.c_str());
            return {};
        }
        const std::optional<std::uint32_t> dataType = typeOfKeyword(type);
        if (!dataType) {
            dbg::print(
                "VertexDescription::fromString - ERROR - '%s' is not a valid data type, returning empty "
                "VertexDescription.",
                type.c_str());
            return {};
        }
        const std::uint64_t size = static_cast<std::uint64_t>(count) * typeSize(*dataType);
        // A name given twice keeps the later element, but both take room: two vertex<f32,3>
        // entries leave it at offset 12 with stride 24.
        if (const std::optional<std::size_t> slot = slotOfName(name)) {
            description.setElement(
                *slot, Element::make(static_cast<DataType>(*dataType), static_cast<std::uint32_t>(count),
                                     static_cast<std::uint32_t>(offset & 0x3FFU)));
        } else if (name != "padding") {
            dbg::print(
                "VertexDescription::fromString - WARNING - '%s' is not a valid name specifier, treating as "
                "padding.",
                name.c_str());
        }
        // Padding advances too: vertex<f32,3>|padding<u8,4>|color<u8,4> puts the colour at 16 and
        // ends with stride 20.
        offset += size;
    }
    description.m_stride = static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, UINT32_MAX));
    return description;
}

// Leaves the stride alone, so a caller that adds an element sets it separately. A slot out of
// range is ignored.
void VertexDescription::setElement(std::size_t slot, Element element) {
    if (slot < SlotCount) {
        m_elements[slot] = element;
    }
}

// With a 12-byte vertex at 0, a 12-byte normal at 12 and an 8-byte tex_coord at 24 in a stride of
// 32, removing the normal moves tex_coord to 12 and the stride to 20; vertex, lying in front,
// stays.
void VertexDescription::removeElement(std::size_t slot) {
    if (!has(slot)) {
        return;
    }
    const Element removed = *m_elements[slot];
    m_elements[slot].reset();
    for (std::optional<Element>& element : m_elements) {
        if (element && element->offset() > removed.offset()) {
            const std::uint32_t offset = element->offset() - removed.size();
            element = Element((element->word() & ~(0x3FFU << 10)) | ((offset & 0x3FFU) << 10));
        }
    }
    // setStride accepts any value, so the min stops the stride from wrapping below zero.
    m_stride -= std::min(m_stride, removed.size());
}

std::uint32_t VertexDescription::hash() const {
    std::uint32_t h = chain(m_stride, 0);
    for (const std::optional<Element>& element : m_elements) {
        // An element with a declared DataType has its top bit clear, so it cannot be mistaken for
        // the all-ones marker of an absent slot.
        h = chain(element ? element->word() : 0xFFFFFFFFU, h);
    }
    return h;
}

// Agreements reach at most 16 and stay in the low 16 bits, so they cannot outweigh a missing kind.
// Three wanted kinds that match fully score 0xFFFF0006; with one of them missing the best is
// 0xFFFE0004. Offsets, strides and kinds present here but not wanted do not affect the score.
std::uint32_t VertexDescription::matchScore(const VertexDescription& wanted) const {
    std::uint32_t missing = 0;
    std::uint32_t agreements = 0;
    for (std::size_t slot = 0; slot < SlotCount; ++slot) {
        if (!wanted.m_elements[slot]) {
            continue;
        }
        if (!m_elements[slot]) {
            ++missing;
            continue;
        }
        agreements += m_elements[slot]->type() == wanted.m_elements[slot]->type() ? 1 : 0;
        agreements += m_elements[slot]->count() == wanted.m_elements[slot]->count() ? 1 : 0;
    }
    return 0xFF000000U + (255U - missing) * 65536U + agreements;
}

bool VertexDescription::operator==(const VertexDescription& other) const {
    if (m_stride != other.m_stride) {
        return false;
    }
    // The count follows from the size and the type, so it is not compared.
    constexpr std::uint32_t kCompared = 0xF00FFFFFU;
    for (std::size_t slot = 0; slot < SlotCount; ++slot) {
        const std::optional<Element>& mine = m_elements[slot];
        const std::optional<Element>& theirs = other.m_elements[slot];
        if (mine.has_value() != theirs.has_value()) {
            return false;
        }
        if (mine && (mine->word() & kCompared) != (theirs->word() & kCompared)) {
            return false;
        }
    }
    return true;
}

}  // namespace engine
