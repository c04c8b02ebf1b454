#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/systemfont/RasterFont.h"
#include "tests/engine/systemfont/TextModel.h"
#include "tests/support/Python.h"

namespace {

using engine::RasterFont;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8U);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

struct Segment {
    std::uint16_t start;
    std::uint16_t end;
    std::uint16_t delta;
    std::uint16_t range_offset;
};

// A "cmap" table of one (3, 1) record and its format 4 subtable, laid out by hand.
std::vector<std::uint8_t> cmapTable(const std::vector<Segment>& segments,
                                    const std::vector<std::uint16_t>& glyphIds) {
    const std::size_t segX2 = segments.size() * 2;
    const std::size_t length = 16 + 4 * segX2 + 2 * glyphIds.size();
    std::vector<std::uint8_t> table(12 + length);
    put16(table, 2, 1);
    put16(table, 4, 3);
    put16(table, 6, 1);
    table[11] = 12;
    const std::size_t sub = 12;
    put16(table, sub, 4);
    put16(table, sub + 2, static_cast<std::uint16_t>(length));
    put16(table, sub + 6, static_cast<std::uint16_t>(segX2));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        put16(table, sub + 14 + 2 * i, segments[i].end);
        put16(table, sub + 16 + segX2 + 2 * i, segments[i].start);
        put16(table, sub + 16 + 2 * segX2 + 2 * i, segments[i].delta);
        put16(table, sub + 16 + 3 * segX2 + 2 * i, segments[i].range_offset);
    }
    for (std::size_t i = 0; i < glyphIds.size(); ++i) {
        put16(table, sub + 16 + 4 * segX2 + 2 * i, glyphIds[i]);
    }
    return table;
}

// fontTools compiles character maps of random mappings (runs that take a delta, scattered glyphs
// that need the glyph index array); every UTF-16 unit must map as the mapping says.
TEST(RasterFontTest, MapsEveryUnitAsFontToolsCompiledIt) {
    const std::string output = kr::test::runPython(
        "import random\n"
        "from fontTools.ttLib import TTFont, newTable\n"
        "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
        "random.seed(65)\n"
        "font = TTFont()\nfont.setGlyphOrder(['.notdef'] + ['g%d' % i for i in range(1, 3000)])\n"
        "for trial in range(4):\n"
        "    mapping = {}\n"
        "    for run in range(40):\n"
        "        start = random.randrange(1, 0xFFF0); g = random.randrange(1, 2900)\n"
        "        for k in range(random.randrange(1, 30)):\n"
        "            if start + k < 0xFFFF: mapping[start + k] = g + k if run % 3 else random.randrange(1, "
        "3000)\n"
        "    sub = CmapSubtable.newSubtable(4); sub.platformID = 3; sub.platEncID = 1; sub.language = 0\n"
        "    sub.cmap = {c: 'g%d' % g for c, g in mapping.items()}\n"
        "    cmap = newTable('cmap'); cmap.tableVersion = 0; cmap.tables = [sub]\n"
        "    print(cmap.compile(font).hex())\n"
        "    print(' '.join('%d:%d' % kv for kv in sorted(mapping.items())))\n");
    std::istringstream lines(output);
    std::string hex;
    std::string pairs;
    int tables = 0;
    while (std::getline(lines, hex) && std::getline(lines, pairs)) {
        ++tables;
        std::map<std::uint32_t, std::uint32_t> mapping;
        std::istringstream entries(pairs);
        for (std::string entry; entries >> entry;) {
            const std::size_t colon = entry.find(':');
            mapping[std::stoul(entry.substr(0, colon))] = std::stoul(entry.substr(colon + 1));
        }
        const RasterFont::ReadResult read = RasterFont::readCharacterMap(bytesOf(kr::test::fromHex(hex)));
        ASSERT_TRUE(read.map) << read.problem;
        int wrong = 0;
        for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
            const auto found = mapping.find(unit);
            const std::uint32_t expected = found == mapping.end() ? 0 : found->second;
            if (read.map->glyphFor(static_cast<std::uint16_t>(unit)) != expected && ++wrong < 5) {
                ADD_FAILURE() << "unit " << unit << ": "
                              << read.map->glyphFor(static_cast<std::uint16_t>(unit)) << " instead of "
                              << expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(tables, 4);
}

// The first Unicode (platform 0) subtable in format 4 wins at once; without one the last Windows BMP
// (3, 1) subtable in format 4; a subtable of another format is never read as format 4.
TEST(RasterFontTest, ChoosesTheSubtableByItsRecord) {
    struct Case {
        std::string records;  // Python list of (platform, encoding, format, glyph of "A")
        std::uint16_t glyph;
    };
    const std::vector<Case> cases = {
        {"[(3, 1, 4, 5), (0, 3, 4, 6), (0, 4, 4, 7)]", 6},
        {"[(0, 4, 12, 9), (3, 1, 4, 5), (1, 0, 6, 3), (3, 1, 4, 8), (3, 10, 12, 9)]", 8},
        {"[(0, 4, 12, 9), (0, 3, 4, 4)]", 4},
        {"[(3, 0, 4, 2), (3, 1, 4, 3)]", 3},
        {"[(1, 0, 4, 2), (3, 10, 12, 9)]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        // fontTools compiles each subtable; the records stay in the order given (its own table
        // compiler sorts them).
        const std::string hex = kr::test::runPython(
            "import struct\n"
            "from fontTools.ttLib import TTFont\n"
            "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
            "font = TTFont()\nfont.setGlyphOrder(['.notdef'] + ['g%d' % i for i in range(1, 10)])\n"
            "records = " +
            c.records +
            "\n"
            "header = struct.pack('>HH', 0, len(records)); body = b''\n"
            "for platform, encoding, fmt, glyph in records:\n"
            "    sub = CmapSubtable.newSubtable(fmt); sub.platformID = platform; sub.platEncID = encoding\n"
            "    sub.language = 0; sub.cmap = {0x41: 'g%d' % glyph}\n"
            "    header += struct.pack('>HHI', platform, encoding, 4 + 8 * len(records) + len(body))\n"
            "    body += sub.compile(font)\n"
            "print((header + body).hex())\n");
        const RasterFont::ReadResult read = RasterFont::readCharacterMap(bytesOf(kr::test::fromHex(hex)));
        if (c.glyph == 0) {
            EXPECT_FALSE(read.map);
            EXPECT_EQ(read.problem, "the character map has no Unicode subtable in format 4");
        } else {
            ASSERT_TRUE(read.map) << read.problem;
            EXPECT_EQ(read.map->glyphFor('A'), c.glyph);
        }
    }
}

TEST(RasterFontTest, MapsDeltasAndTheGlyphArrayAsTheFormatSays) {
    // 'A'..'C' by delta (wrapping modulo 65536), 'a'..'c' through the array (0 stays 0, others take
    // the delta), the closing 0xFFFF segment.
    const std::vector<std::uint8_t> table = cmapTable(
        {{0x41, 0x43, static_cast<std::uint16_t>(-0x40), 0}, {0x61, 0x63, 2, 4}, {0xFFFF, 0xFFFF, 1, 0}},
        {10, 0, 0xFFFF});
    const RasterFont::ReadResult read = RasterFont::readCharacterMap(table);
    ASSERT_TRUE(read.map) << read.problem;
    const RasterFont::CharacterMap& map = *read.map;
    EXPECT_EQ(map.segCount, 3);
    EXPECT_EQ(map.glyphIdArray.size(), 6U);
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
        {0x40, 0}, {0x41, 1}, {0x43, 3},   {0x44, 0},   {0x61, 12},
        {0x62, 0}, {0x63, 1}, {0xFFFE, 0}, {0xFFFF, 0},
    };
    for (const auto& [unit, glyph] : expected) {
        EXPECT_EQ(map.glyphFor(unit), glyph) << unit;
    }
}

// Any count, offset or array position the table's bytes do not hold refuses the map, whatever part
// of it is damaged; a length past the table is held to the table.
TEST(RasterFontTest, RefusesDamagedMapsWithTheirReason) {
    const std::vector<std::uint8_t> good =
        cmapTable({{0x41, 0x43, 0, 0}, {0x61, 0x62, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {7, 8});
    ASSERT_TRUE(RasterFont::readCharacterMap(good).map);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"header cut", [](auto& t) { t.resize(3); }, "the character map is shorter than its header"},
        {"records past the end", [](auto& t) { put16(t, 2, 2000); },
         "the character map's encoding records run past its end"},
        {"subtable offset past the end", [](auto& t) { t[10] = 0x7F; },
         "the character map has no Unicode subtable in format 4"},
        {"subtable header cut", [](auto& t) { t.resize(20); },
         "the character map's subtable header runs past its end"},
        {"odd segment count", [](auto& t) { put16(t, 12 + 6, 5); },
         "the character map's segment arrays run past its subtable"},
        {"arrays past the subtable", [](auto& t) { put16(t, 12 + 6, 0x7FFE); },
         "the character map's segment arrays run past its subtable"},
        {"length shorter than the arrays", [](auto& t) { put16(t, 12 + 2, 20); },
         "the character map's segment arrays run past its subtable"},
        {"glyph array position past its end", [](auto& t) { put16(t, 12 + 16 + 3 * 6 + 2, 40); },
         "segment 1 of the character map points outside its glyph array"},
        {"glyph array position before it", [](auto& t) { put16(t, 12 + 16 + 3 * 6 + 2, 2); },
         "segment 1 of the character map points outside its glyph array"},
        {"array cut by the table's end", [](auto& t) { t.erase(t.end() - 2, t.end()); },
         "segment 1 of the character map points outside its glyph array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> table = good;
        c.damage(table);
        const RasterFont::ReadResult read = RasterFont::readCharacterMap(table);
        EXPECT_FALSE(read.map);
        EXPECT_EQ(read.problem, c.problem);
    }
    std::vector<std::uint8_t> longer = good;
    put16(longer, 12 + 2, 0xFFF0);
    const RasterFont::ReadResult held = RasterFont::readCharacterMap(longer);
    ASSERT_TRUE(held.map) << held.problem;
    EXPECT_EQ(held.map->glyphFor(0x62), 8);
}

// DejaVu Sans's own map, read through the font, against FreeType's for every unit of the BMP.
TEST(RasterFontTest, DejaVuMapsAsFreeTypeDoes) {
    std::ifstream in(kr::test::kDejaVuSans, std::ios::binary);
    ASSERT_TRUE(in);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                             std::istreambuf_iterator<char>());
    const auto font = RasterFont::make(os::text::Font::fromData(bytes), "DejaVuSans.ttf");
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->hasCharacterMap());
    std::vector<std::uint16_t> units(0x10000);
    for (std::size_t u = 0; u < units.size(); ++u) {
        units[u] = static_cast<std::uint16_t>(u);
    }
    std::vector<std::uint16_t> glyphs;
    font->mapUnits(units, glyphs);
    ASSERT_EQ(glyphs.size(), units.size());
    std::istringstream expected(kr::test::runPython("import freetype\nf = freetype.Face('" +
                                                    std::string(kr::test::kDejaVuSans) +
                                                    "')\nprint(' '.join(str(f.get_char_index(u)) "
                                                    "for u in range(0x10000)))\n"));
    int wrong = 0;
    int mapped = 0;
    for (std::size_t u = 0; u < units.size(); ++u) {
        unsigned int glyph = 0;
        expected >> glyph;
        mapped += glyph != 0 ? 1 : 0;
        if (glyphs[u] != glyph && ++wrong < 5) {
            ADD_FAILURE() << "unit " << u << ": " << glyphs[u] << " instead of " << glyph;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(mapped, 3000);
}

}  // namespace
