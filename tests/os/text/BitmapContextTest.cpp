#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "os/text/BitmapContext.h"
#include "os/text/Font.h"
#include "tests/support/Python.h"

namespace {

using os::text::BitmapContext;
using os::text::Font;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(BitmapContextTest, FillPaintsOverWhatIsThere) {
    std::vector<std::uint8_t> pixels = {0, 0, 255, 255, 0, 0, 0, 0, 9, 9, 9, 9, 0, 0, 0, 0};
    // Two rows of one pixel, padded to eight bytes a row: the padding stays as it is.
    BitmapContext context(pixels.data(), 1, 2, 8);
    context.fill({1, 0, 0, 0.5F});
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{128, 0, 128, 255, 0, 0, 0, 0, 132, 5, 5, 132, 0, 0, 0, 0}));
    context.fill({2, -1, std::numeric_limits<float>::quiet_NaN(), 1});
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0}));
}

class GlyphPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_font = Font::named("DejaVu Sans");
        ASSERT_TRUE(m_font);
        // The glyph of "I" and its box in font units, from FreeType.
        std::istringstream out(kr::test::runPython(
            "import freetype\nf = freetype.Face('" + std::string(kDejaVuSans) +
            "')\ng = f.get_char_index(ord('I'))\nf.load_glyph(g, freetype.FT_LOAD_NO_SCALE)\n"
            "b = f.glyph.outline.get_bbox()\nprint(g, b.xMin, b.yMin, b.xMax, b.yMax, "
            "f.get_advance(g, freetype.FT_LOAD_NO_SCALE))\n"));
        out >> m_glyph >> m_box[0] >> m_box[1] >> m_box[2] >> m_box[3] >> m_advance;
    }

    struct Ink {
        int left = 1000;
        int right = -1;
        int top = 1000;   // first memory row with ink
        int bottom = -1;  // last memory row with ink
    };

    // Columns and memory rows holding coverage of more than `threshold` of 255.
    static Ink inkOf(const std::vector<std::uint8_t>& pixels, int width, int height, int threshold = 0) {
        Ink ink;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3] > threshold) {
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y);
                }
            }
        }
        return ink;
    }

    std::unique_ptr<Font> m_font;
    std::uint16_t m_glyph = 0;
    std::array<int, 4> m_box{};
    int m_advance = 0;
};

// The drawing space has y upwards from the bitmap's bottom edge, the first memory row being the top:
// with the identity text matrix the glyph stands on the baseline, with (1, -1) it hangs from it.
TEST_F(GlyphPlacementTest, TheTextMatrixTurnsGlyphsAboutTheBaseline) {
    constexpr int kWidth = 30;
    constexpr int kHeight = 40;
    constexpr float kSize = 20;
    const double k = static_cast<double>(kSize) / static_cast<double>(m_font->getUnitsPerEm());
    for (const float d : {1.0F, -1.0F}) {
        SCOPED_TRACE(d);
        std::vector<std::uint8_t> pixels(kWidth * kHeight * 4);
        BitmapContext context(pixels.data(), kWidth, kHeight, kWidth * 4);
        context.setFont(m_font.get());
        context.setFontSize(kSize);
        context.setFillColor({1, 1, 1, 1});
        context.setTextMatrix(1, 0, 0, d);
        const std::vector<std::uint16_t> glyphs = {m_glyph};
        context.showGlyphsAtPoint(2, 10, glyphs);
        const Ink ink = inkOf(pixels, kWidth, kHeight);
        EXPECT_EQ(ink.left, static_cast<int>(std::floor(2 + m_box[0] * k)));
        EXPECT_EQ(ink.right, static_cast<int>(std::ceil(2 + m_box[2] * k)) - 1);
        // Drawing-space heights y are memory rows kHeight - y.
        const double low = 10 + static_cast<double>(d) * m_box[1] * k;
        const double high = 10 + static_cast<double>(d) * m_box[3] * k;
        EXPECT_EQ(ink.top, static_cast<int>(std::floor(kHeight - std::max(low, high))));
        EXPECT_EQ(ink.bottom,
                  std::min(kHeight, static_cast<int>(std::ceil(kHeight - std::min(low, high)))) - 1);
    }
}

// Each glyph advances the text position by its advance and the character spacing; a glyph the font
// lacks draws nothing and moves nothing.
TEST_F(GlyphPlacementTest, GlyphsAdvanceByTheirAdvanceAndTheSpacing) {
    constexpr int kWidth = 60;
    constexpr int kHeight = 30;
    constexpr float kSize = 20;
    const double k = static_cast<double>(kSize) / static_cast<double>(m_font->getUnitsPerEm());
    const auto draw = [&](const std::vector<std::uint16_t>& glyphs, float spacing) {
        std::vector<std::uint8_t> pixels(kWidth * kHeight * 4);
        BitmapContext context(pixels.data(), kWidth, kHeight, kWidth * 4);
        context.setFont(m_font.get());
        context.setFontSize(kSize);
        context.setCharacterSpacing(spacing);
        context.showGlyphsAtPoint(1, 5, glyphs);
        return inkOf(pixels, kWidth, kHeight, 127);
    };
    const Ink one = draw({m_glyph}, 0);
    const Ink two = draw({m_glyph, m_glyph}, 0);
    const Ink spaced = draw({m_glyph, m_glyph}, 5.5F);
    const Ink skipped = draw({0xFFFF, m_glyph}, 30);
    EXPECT_NEAR(two.right - one.right, m_advance * k, 1.0);
    EXPECT_NEAR(spaced.right - two.right, 5.5, 1.0);
    EXPECT_EQ(skipped.left, one.left);
    EXPECT_EQ(skipped.right, one.right);
    // Nothing without a font, nothing for coordinates out of any reach.
    std::vector<std::uint8_t> pixels(kWidth * kHeight * 4);
    BitmapContext empty(pixels.data(), kWidth, kHeight, kWidth * 4);
    const std::vector<std::uint16_t> glyphs = {m_glyph};
    empty.showGlyphsAtPoint(1, 5, glyphs);
    empty.setFont(m_font.get());
    empty.showGlyphsAtPoint(std::numeric_limits<float>::infinity(), 5, glyphs);
    empty.showGlyphsAtPoint(1e30F, 5, glyphs);
    empty.setFontSize(1e30F);
    empty.showGlyphsAtPoint(1, 5, glyphs);
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(kWidth * kHeight * 4));
}

}  // namespace
