#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/text/Font.h"
#include "tests/support/Python.h"

namespace {

using os::text::Font;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::shared_ptr<const std::vector<std::uint8_t>> fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                             std::istreambuf_iterator<char>());
}

// Metrics, advances and table bytes of a font made from bytes and of the same font found by name,
// against FreeType's from Python and the table directory as Python's struct reads it.
TEST(FontTest, AnswersAsFreeTypeAndTheFileSay) {
    const std::unique_ptr<Font> fromBytes = Font::fromData(fileBytes(kDejaVuSans));
    const std::unique_ptr<Font> named = Font::named("DejaVu Sans");
    ASSERT_TRUE(fromBytes);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->getPath(), kDejaVuSans);
    EXPECT_EQ(fromBytes->getPath(), "");
    std::istringstream expected(kr::test::runPython(
        "import freetype, struct\nf = freetype.Face('" + std::string(kDejaVuSans) +
        "')\nprint(f.units_per_EM, f.ascender, f.descender, f.num_glyphs)\n"
        "print(' '.join(str(f.get_advance(g, freetype.FT_LOAD_NO_SCALE)) for g in range(0, 400, 7)))\n"
        "data = open('" +
        std::string(kDejaVuSans) +
        "', 'rb').read()\n"
        "for i in range(struct.unpack('>H', data[4:6])[0]):\n"
        "    tag, _, offset, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])\n"
        "    if tag in (b'cmap', b'hhea'): print(data[offset:offset + length].hex())\n"));
    int upem = 0;
    int ascent = 0;
    int descent = 0;
    std::uint32_t glyphs = 0;
    expected >> upem >> ascent >> descent >> glyphs;
    std::vector<std::uint16_t> probe;
    std::vector<std::int32_t> advances;
    for (std::uint16_t g = 0; g < 400; g += 7) {
        probe.push_back(g);
        int advance = 0;
        expected >> advance;
        advances.push_back(advance);
    }
    std::string cmap;
    std::string hhea;
    expected >> cmap >> hhea;  // in the order of the table directory, which sorts tags
    for (const Font* font : {fromBytes.get(), named.get()}) {
        EXPECT_EQ(font->getUnitsPerEm(), upem);
        EXPECT_EQ(font->getAscent(), ascent);
        EXPECT_EQ(font->getDescent(), descent);
        EXPECT_EQ(font->getGlyphCount(), glyphs);
        EXPECT_EQ(font->getFamilyName(), "DejaVu Sans");
        std::vector<std::int32_t> got(probe.size());
        ASSERT_TRUE(font->getGlyphAdvances(probe, got));
        EXPECT_EQ(got, advances);
        const auto table = font->copyTable(0x636D6170);
        ASSERT_TRUE(table);
        EXPECT_EQ(kr::test::toHex(table->data(), table->size()), cmap);
        const auto header = font->copyTable(0x68686561);
        ASSERT_TRUE(header);
        EXPECT_EQ(kr::test::toHex(header->data(), header->size()), hhea);
        EXPECT_FALSE(font->copyTable(0x5A5A5A5A)) << "no such table";
        const std::vector<std::uint16_t> beyond = {1, static_cast<std::uint16_t>(glyphs)};
        std::vector<std::int32_t> two(2);
        EXPECT_FALSE(font->getGlyphAdvances(beyond, two));
    }
}

TEST(FontTest, BytesThatHoldNoFontMakeNone) {
    EXPECT_FALSE(Font::fromData(nullptr));
    EXPECT_FALSE(Font::fromData(std::make_shared<const std::vector<std::uint8_t>>()));
    const std::string text = "this is not a font at all";
    EXPECT_FALSE(Font::fromData(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end())));
    // A font cut short.
    auto cut = std::make_shared<std::vector<std::uint8_t>>(*fileBytes(kDejaVuSans));
    cut->resize(200);
    EXPECT_FALSE(Font::fromData(cut));
    EXPECT_FALSE(Font::named("NoSuchFontAnywhere"));
}

}  // namespace
