/*
 * Turns UTF-16 code units into glyph numbers using a font's own character map. make copies the
 * table out of the font and passes it to readCharacterMap, which checks the bounds and copies the
 * segment arrays; mapUnits then asks glyphFor about each unit. The checks happen once, at reading,
 * so the lookups index the arrays without testing their sizes again, apart from the glyph index
 * array. A font whose map is refused is still made, but maps nothing.
 */
#include "engine/systemfont/RasterFont.h"

#include "engine/core/dbg/Print.h"

namespace engine {

namespace {

constexpr std::uint32_t kCmapTag = 0x636D6170;  // "cmap"
// Seven 16-bit fields, format to rangeShift, precede endCode: 7 * 2 = 14 bytes.
constexpr std::size_t kSubtableHeader = 14;

// Does no bounds check: the caller must know that at + 1 lies inside bytes.
std::uint16_t be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8U) | bytes[at + 1]);
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{be16(bytes, at)} << 16U) | be16(bytes, at + 2);
}

std::vector<std::uint8_t> copyOf(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + count)};
}

// index counts 16-bit entries, not bytes: entry 3 is read from bytes 6 and 7.
std::uint16_t entry(const std::vector<std::uint8_t>& array, std::size_t index) {
    return static_cast<std::uint16_t>((array[index * 2] << 8U) | array[index * 2 + 1]);
}

}  // namespace

RasterFont::RasterFont(std::unique_ptr<os::text::Font> font, std::optional<CharacterMap> map)
    : m_font(std::move(font)), m_map(std::move(map)) {}

RasterFont::ReadResult RasterFont::readCharacterMap(std::span<const std::uint8_t> table) {
    ReadResult result;
    if (table.size() < 4) {
        result.problem = "the character map is shorter than its header";
        return result;
    }
    const std::size_t records = be16(table, 2);
    // Each record takes 8 bytes after the 4-byte header, so two records need a table of at least
    // 20 bytes.
    if (4 + records * 8 > table.size()) {
        result.problem = "the character map's encoding records run past its end";
        return result;
    }
    std::optional<std::size_t> chosen;
    std::optional<std::size_t> windows;
    // A platform 0 match ends the loop, while a Windows match is only remembered and a later one
    // replaces it.
    for (std::size_t i = 0; i < records && !chosen; ++i) {
        const std::size_t record = 4 + i * 8;
        const std::uint16_t platform = be16(table, record);
        const std::uint16_t encoding = be16(table, record + 2);
        const std::size_t offset = be32(table, record + 4);
        // Only a subtable of the format 4 layout is read as one.
        if (offset > table.size() - 2 || be16(table, offset) != 4) {
            continue;
        }
        if (platform == 0) {
            chosen = offset;
        } else if (platform == 3 && encoding == 1) {
            windows = offset;
        }
    }
    if (!chosen) {
        chosen = windows;
    }
    if (!chosen) {
        result.problem = "the character map has no Unicode subtable in format 4";
        return result;
    }
    const std::span<const std::uint8_t> sub = table.subspan(*chosen);
    if (sub.size() < kSubtableHeader) {
        result.problem = "the character map's subtable header runs past its end";
        return result;
    }
    CharacterMap map;
    map.length = be16(sub, 2);
    map.language = be16(sub, 4);
    map.segCountX2 = be16(sub, 6);
    map.searchRange = be16(sub, 8);
    map.entrySelector = be16(sub, 10);
    map.rangeShift = be16(sub, 12);
    map.segCount = static_cast<std::uint16_t>(map.segCountX2 / 2);
    // The subtable ends where its length says, and never past the table's bytes.
    const std::size_t end = std::min<std::size_t>(map.length, sub.size());
    const std::size_t arrayBytes = map.segCountX2;
    // Needs the header, four arrays and the 2-byte pad: with two segments segCountX2 is 4, so at
    // least 14 + 16 + 2 = 32 bytes. An odd segCountX2 would split an entry.
    if (map.segCountX2 % 2 != 0 || kSubtableHeader + 4 * arrayBytes + 2 > end) {
        result.problem = "the character map's segment arrays run past its subtable";
        return result;
    }
    const std::size_t start = kSubtableHeader + arrayBytes + 2;  // past endCode and reservedPad
    map.endCode = copyOf(sub, kSubtableHeader, arrayBytes);
    map.startCode = copyOf(sub, start, arrayBytes);
    map.idDelta = copyOf(sub, start + arrayBytes, arrayBytes);
    map.idRangeOffset = copyOf(sub, start + 2 * arrayBytes, arrayBytes);
    const std::size_t glyphIds = start + 3 * arrayBytes;
    map.glyphIdArray = copyOf(sub, glyphIds, end - glyphIds);
    // Every position a segment's units can reach in the glyph index array must be inside it.
    const auto glyphCount = static_cast<std::int64_t>(map.glyphIdArray.size() / 2);
    for (std::size_t i = 0; i < map.segCount; ++i) {
        const std::int64_t first = entry(map.startCode, i);
        const std::int64_t last = entry(map.endCode, i);
        const std::int64_t rangeOffset = entry(map.idRangeOffset, i);
        // A zero offset means the segment uses only its delta. One with first > last can match no
        // unit in glyphFor, so its offset is never followed.
        if (rangeOffset == 0 || first > last) {
            continue;
        }
        // The offset counts bytes from its own idRangeOffset entry, so the entries from there to
        // the end of that array are subtracted. With 3 segments, segment 1 and offset 4, 4 / 2 -
        // (3 - 1) = 0, the first glyph array entry. Signed arithmetic lets a too small offset show
        // up as negative.
        const std::int64_t base = rangeOffset / 2 - (map.segCount - static_cast<std::int64_t>(i));
        if (base < 0 || base + (last - first) >= glyphCount) {
            result.problem =
                "segment " + std::to_string(i) + " of the character map points outside its glyph array";
            return result;
        }
    }
    result.map = std::move(map);
    return result;
}

// Takes the first segment whose end is not below the unit, which relies on endCode rising from
// segment to segment. If that segment starts above the unit, the unit falls in a gap and gets
// glyph 0.
std::uint16_t RasterFont::CharacterMap::glyphFor(std::uint16_t unit) const {
    std::size_t segment = 0;
    while (segment < segCount && entry(endCode, segment) < unit) {
        ++segment;
    }
    if (segment == segCount || entry(startCode, segment) > unit) {
        return 0;
    }
    const std::uint16_t delta = entry(idDelta, segment);
    const std::uint16_t rangeOffset = entry(idRangeOffset, segment);
    if (rangeOffset == 0) {
        // The sum wraps modulo 65536, which is how a delta goes backwards: unit 65 with delta
        // 65508 gives 65573 - 65536 = glyph 37.
        return static_cast<std::uint16_t>(unit + delta);
    }
    const std::int64_t index = rangeOffset / 2 + (unit - entry(startCode, segment)) -
                               (segCount - static_cast<std::int64_t>(segment));
    if (index < 0 || static_cast<std::size_t>(index) >= glyphIdArray.size() / 2) {
        return 0;  // readCharacterMap refuses such maps; kept for maps built by hand
    }
    const std::uint16_t glyph = entry(glyphIdArray, static_cast<std::size_t>(index));
    // Glyph 0 means missing and must stay 0; adding the delta would turn it into some other glyph.
    return glyph == 0 ? 0 : static_cast<std::uint16_t>(glyph + delta);
}

std::unique_ptr<RasterFont> RasterFont::make(std::unique_ptr<os::text::Font> font, const std::string& name) {
    if (!font) {
        return nullptr;
    }
    const std::optional<std::vector<std::uint8_t>> table = font->copyTable(kCmapTag);
    ReadResult read;
    if (table) {
        read = readCharacterMap(*table);
    } else {
        read.problem = "the font has no character map";
    }
    if (!read.map) {
        dbg::print("RasterFont::make - WARNING - '%s': %s; it draws no glyphs", name.c_str(),
                   read.problem.c_str());
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<RasterFont>(new RasterFont(std::move(font), std::move(read.map)));
}

void RasterFont::mapUnits(std::span<const std::uint16_t> units, std::vector<std::uint16_t>& glyphs) const {
    if (!m_map) {
        return;
    }
    glyphs.reserve(glyphs.size() + units.size());
    for (const std::uint16_t unit : units) {
        glyphs.push_back(m_map->glyphFor(unit));
    }
}

}  // namespace engine
