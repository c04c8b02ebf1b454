#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/text/GlyphEngine.h"
#include "tests/support/Python.h"
#include "tests/support/TextFonts.h"

namespace {

using engine::GlyphEngine;
using kr::test::TextFonts;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string prelude() {
    return std::string("import sys\nsys.path.insert(0, '") + kr::test::sourceDir() +
           "/tests/engine/text')\nimport text_reference as ref\nFONT = '" + TextFonts::kDejaVuSans + "'\n";
}

std::string pythonList(const std::vector<std::uint32_t>& codePoints) {
    std::string out = "[";
    for (const std::uint32_t c : codePoints) {
        out += std::to_string(c) + ",";
    }
    return out + "]";
}

class GlyphEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bytes = fileBytes(TextFonts::kDejaVuSans);
        ASSERT_TRUE(m_engine.loadFont("fonts://DejaVuSans.ttf", m_bytes.data(), m_bytes.size()));
        m_engine.setResolution(72);
        ASSERT_TRUE(m_engine.createShapingFont());
    }

    void setSize(double pixels) {
        m_engine.setHeight(pixels);
        m_engine.setWidth(pixels);
    }

    std::string m_bytes;
    GlyphEngine m_engine;
};

// The engine's bounds are the outline's control box in whole pixels, hinted or not, at every size;
// code points beyond the Basic Multilingual Plane find their own glyphs, not those of their low 16
// bits (U+10300 OLD ITALIC LETTER A after U+0300 COMBINING GRAVE ACCENT).
TEST_F(GlyphEngineTest, BoundsAreTheOutlinesControlBoxInWholePixels) {
    const std::vector<std::uint32_t> codePoints = {'A', 'g',  'j',   'W',     '.',
                                                   ' ', 0xE9, 0x300, 0x10300, 0x20AC};
    for (const bool hinting : {true, false}) {
        for (const int size : {9, 16, 31, 64}) {
            setSize(size);
            m_engine.setHinting(hinting);
            std::ostringstream got;
            for (const std::uint32_t c : codePoints) {
                GlyphEngine::Glyph glyph;
                ASSERT_TRUE(m_engine.glyph(c, glyph));
                got << glyph.x1 << " " << glyph.y1 << " " << glyph.x2 << " " << glyph.y2 << "\n";
            }
            const std::string expected =
                kr::test::runPython(prelude() + "cps = " + pythonList(codePoints) +
                                    "\nb = ref.bounds(FONT, " + std::to_string(size) + ", " +
                                    (hinting ? "True" : "False") + ", cps)\nfor c in cps: print(*b[c])\n");
            EXPECT_EQ(got.str(), expected) << "size " << size << (hinting ? " hinted" : " unhinted");
        }
    }
}

// Positions per code point against hb-shape with FreeType's font functions, also after the size
// changes (the shaping font follows the engine): kerning (AV, To), a ligature whose advance its code
// points share (ffi), a combining mark raised above its base (Q with U+0301, y upwards).
TEST_F(GlyphEngineTest, ShapingMatchesHbShapeAtEverySize) {
    const std::vector<std::vector<std::uint32_t>> texts = {
        {'A', 'V', 'A', 'W', 'A', 'Y', ' ', 'T', 'o', '.'},
        {'o', 'f', 'f', 'i', 'c', 'e', ' ', 'f', 'l', 'y'},
        {'Q', 0x301, 'x', 0x301},
        {'W'},
    };
    for (const int size : {16, 23, 16, 40}) {
        setSize(size);
        for (const auto& text : texts) {
            std::vector<GlyphEngine::Position> positions;
            m_engine.shape(text, positions);
            ASSERT_EQ(positions.size(), text.size());
            std::ostringstream got;
            for (const GlyphEngine::Position& p : positions) {
                got << std::lround(p.x_offset * 1000) << " " << std::lround(p.y_offset * 1000) << " "
                    << std::lround(p.x_advance * 1000) << " " << std::lround(p.y_advance * 1000) << "\n";
            }
            const std::string expected =
                kr::test::runPython(prelude() + "for p in ref.shape(FONT, " + std::to_string(size) + ", " +
                                    pythonList(text) + "): print(*[round(v * 1000) for v in p])\n");
            EXPECT_EQ(got.str(), expected) << "size " << size;
        }
    }
}

TEST_F(GlyphEngineTest, ALigatureIsOneGlyphSharedByItsCodePoints) {
    setSize(32);
    const std::vector<std::uint32_t> text = {'f', 'i'};
    std::vector<GlyphEngine::Position> positions;
    m_engine.shape(text, positions);
    ASSERT_EQ(positions.size(), 2U);
    EXPECT_GT(positions[0].x_advance, 0.0);
    EXPECT_GT(positions[1].x_advance, 0.0);
    const std::string total = kr::test::runPython(
        prelude() + "g = ref.hb_shape(FONT, 32 * 64, [102, 105])\nprint(len(g), sum(x['ax'] for x in g))\n");
    EXPECT_EQ(total,
              "1 " + std::to_string(std::lround(positions[0].x_advance + positions[1].x_advance)) + "\n");
}

TEST(GlyphEngine, ADamagedFontOpensNothingAndHasNoGlyphs) {
    const std::string whole = fileBytes(TextFonts::kDejaVuSans);
    std::string zeroedDirectory = whole;
    std::fill(zeroedDirectory.begin() + 12, zeroedDirectory.begin() + 400, '\0');
    const std::vector<std::string> damaged = {
        std::string(), whole.substr(0, 12), whole.substr(0, 2000), zeroedDirectory, std::string(4096, '\xff'),
    };
    for (const std::string& bytes : damaged) {
        GlyphEngine engine;
        EXPECT_FALSE(engine.loadFont("fonts://damaged.ttf", bytes.data(), bytes.size())) << bytes.size();
        EXPECT_FALSE(engine.createShapingFont());
        engine.setHeight(16);
        GlyphEngine::Glyph glyph;
        EXPECT_FALSE(engine.glyph('A', glyph));
        std::vector<GlyphEngine::Position> positions;
        const std::vector<std::uint32_t> text = {'A', 'B'};
        engine.shape(text, positions);
        ASSERT_EQ(positions.size(), 2U);
        EXPECT_EQ(positions[0].x_advance, 0.0);
    }
}

// A fill drawn by the rasteriser covers what FreeType's own rasteriser covers, pixel for pixel within a
// few levels (the curves are flattened differently); an outline contains the fill and reaches about
// its width further.
TEST_F(GlyphEngineTest, DrawnCoverageMatchesFreeTypesBitmap) {
    setSize(40);
    m_engine.setHinting(true);
    GlyphEngine::Glyph glyph;
    ASSERT_TRUE(m_engine.glyph('S', glyph));
    const int width = glyph.x2 - glyph.x1 + 8;
    const int height = glyph.y2 - glyph.y1 + 8;
    std::vector<std::uint8_t> fill(static_cast<std::size_t>(width * height));
    std::vector<std::uint8_t> outline(fill.size());
    for (auto* pixels : {&fill, &outline}) {
        const GlyphEngine::Canvas canvas{pixels->data(), width, height, width};
        m_engine.beginDrawing(canvas, {0, 0, width, height});
        ASSERT_TRUE(m_engine.addGlyph('S', 4 - glyph.x1, 4 - glyph.y1, 1.0, pixels == &outline ? 2.0 : 0.0));
        m_engine.draw();
    }
    std::string rows;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            rows += std::to_string(fill[static_cast<std::size_t>(y * width + x)]) + ",";
        }
        rows += "\n";
    }
    const std::string report = kr::test::runPython(
        prelude() +
        "import freetype, numpy as np\n"
        "f = freetype.Face(FONT); f.set_char_size(40 * 64, 40 * 64, 72, 72)\n"
        "f.load_char('S', freetype.FT_LOAD_DEFAULT | freetype.FT_LOAD_RENDER)\n"
        "bm = f.glyph.bitmap; top = f.glyph.bitmap_top; left = f.glyph.bitmap_left\n"
        "got = np.array([[int(v) for v in r.split(',') if v] for r in '''" +
        rows +
        "'''.strip().splitlines()])\n"
        "want = np.zeros_like(got)\n"
        "b = ref.bounds(FONT, 40, True, [ord('S')])[ord('S')]\n"
        "H = got.shape[0]\n"
        "y0 = H - 1 - (top - 1 - b[1] + 4)\n"
        "x0 = left - b[0] + 4\n"
        "want[y0:y0 + bm.rows, x0:x0 + bm.width] = np.array(bm.buffer).reshape(bm.rows, bm.width)\n"
        "d = np.abs(got - want)\n"
        "print(int(d.max()), round(float(d.mean()), 3))\n");
    std::istringstream in(report);
    int largest = 0;
    double mean = 0;
    in >> largest >> mean;
    EXPECT_LE(largest, 24) << report;
    EXPECT_LT(mean, 1.0) << report;

    long filled = 0;
    long widened = 0;
    for (std::size_t i = 0; i < fill.size(); ++i) {
        EXPECT_GE(outline[i] + 1, fill[i]) << i;
        filled += fill[i];
        widened += outline[i];
    }
    EXPECT_GT(widened, filled + filled / 4);
}

}  // namespace
