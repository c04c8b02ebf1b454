#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/Image.h"
#include "engine/scene/TextFormat.h"
#include "engine/systemfont/RasterFontCache.h"
#include "engine/systemfont/TextRasterizer.h"
#include "tests/engine/systemfont/TextModel.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/Python.h"

namespace {

using engine::Image;
using engine::rasterizeText;
using engine::TextFormat;
using kr::test::ModelImage;
using kr::test::ModelText;

constexpr const char* kFont = "textfonts://DejaVuSans.ttf";

class TextRasterizerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("textfonts", kr::test::kDejaVuFolder));
    }

    static TextFormat formatOf(const ModelText& text) {
        TextFormat format(kFont, text.size,
                          {text.text_color[0], text.text_color[1], text.text_color[2], text.text_color[3]});
        format.setExtraTextSpacing(text.spacing);
        format.setWidthConstraint(text.constraint);
        if (text.shadow) {
            format.setShadowOffset({(*text.shadow)[0], (*text.shadow)[1]});
            format.setShadowBlurAmount((*text.shadow)[2]);
        }
        if (text.outline) {
            format.setOutlineSize(*text.outline);
            const auto& c = *text.outline_color;
            format.setOutlineColor({c[0], c[1], c[2], c[3]});
        }
        return format;
    }

    // Draws the text and compares it with the model: the same image size, every channel of every
    // pixel within a few steps and on average within two: the model places each glyph at its
    // pen position rounded to 1/64 pixel and then scales its points, the engine rounds the placed
    // points once. A glyph a quarter of a pixel off differs by tens of steps along its edges.
    static Image expectMatchesModel(const ModelText& text, int largest = 12) {
        const ModelImage model = kr::test::modelText(kr::test::kDejaVuSans, text);
        Image image;
        EXPECT_TRUE(rasterizeText(image, text.text, formatOf(text), text.scale));
        EXPECT_EQ(image.getSize().x, model.width);
        EXPECT_EQ(image.getSize().y, model.height);
        if (image.getSize().x == model.width && image.getSize().y == model.height) {
            const kr::test::ImageDifference difference = kr::test::compare(image, model.pixels);
            EXPECT_LE(difference.largest, largest)
                << "mean " << difference.mean << " over " << difference.inked;
            EXPECT_LE(difference.mean, 2.0) << "largest " << difference.largest;
            EXPECT_GT(difference.inked, 0);
        }
        return image;
    }
};

TEST_F(TextRasterizerTest, PlacesGlyphsWhereFreeTypePutsThem) {
    const std::vector<ModelText> cases = {
        {.text = "Hello, World!", .size = 14},
        {.text = "Ag", .size = 5},
        {.text = "Typography", .size = 9.5F, .scale = 2},
        {.text = "WAVE fly", .size = 20.25F, .scale = 1.5F, .spacing = 1.5F},
        {.text = "x", .size = 33},
        {.text = "Quick \xC3\xA9t\xC3\xA9 \xE2\x82\xAC", .size = 48, .scale = 0.75F},
        {.text = "jjj", .size = 17, .spacing = -2},
        // Characters the character map lacks draw glyph 0, one for each UTF-16 unit.
        {.text = "a\xEE\x80\x80"
                 "b\xF0\x9F\x98\x80",
         .size = 16},
    };
    for (const ModelText& text : cases) {
        SCOPED_TRACE(text.text + " at " + std::to_string(text.size) + " x " + std::to_string(text.scale));
        const Image image = expectMatchesModel(text);
        // White text: every channel holds the coverage.
        for (std::size_t p = 0; p < image.getByteCount(); p += 4) {
            const std::uint8_t* pixel = image.getData() + p;
            ASSERT_TRUE(pixel[0] == pixel[3] && pixel[1] == pixel[3] && pixel[2] == pixel[3]) << p;
        }
    }
}

// The fitted size against the model's, for constraints that need no fitting, shrinking and growing,
// shrinking to the smallest size, and a run exactly as wide as the constraint.
TEST_F(TextRasterizerTest, FitsTheRunToTheWidthConstraint) {
    const std::string text = "Localized strings fit";
    const ModelImage free = kr::test::modelText(kr::test::kDejaVuSans, {.text = text, .size = 20}, false);
    // The width after one shrinking step (0.9) and one growing step (1.01), computed by the model:
    // a constraint of exactly that width keeps growing past it.
    const float edge = std::stof(kr::test::runPython(
        "import sys\nsys.path.insert(0, '" + std::string(kr::test::sourceDir()) +
        "/tests/engine/systemfont')\nimport numpy as np\nimport text_model as tm\nf32 = np.float32\n"
        "font = tm.Font('" +
        kr::test::kDejaVuSans + "')\ng = font.glyphs('" + text +
        "')\ntotal = sum(font.advance(x) for x in g)\n"
        "s = f32(f32(20) * (f32(0.7) + f32(0.05) * f32(4)))\ns = f32(s * (f32(1.01) + f32(0.01) * f32(0)))\n"
        "print(repr(float(tm.measure(font, total, len(g), tm.Format(20), s)[0])))\n"));
    struct Case {
        float size;
        float scale;
        float constraint;
        const char* what;
    };
    const std::vector<Case> cases = {
        {20, 1, 0, "no constraint"},
        {20, 1, 1000, "fits"},
        {20, 1, free.run_width, "exactly as wide"},
        {20, 1, free.run_width * 0.95F, "one step down, then up"},
        {20, 1, free.run_width * 0.5F, "four steps down, then up"},
        {20, 1, free.run_width * 0.3F, "never fits: size 5"},
        {20, 1, edge, "a growing step exactly as wide"},
        {6, 1, 10, "down to 5"},
        {4, 1, 10, "below 5 already"},
        {10, 2, free.run_width * 0.4F, "scaled constraint"},
    };
    engine::RasterFont* font = engine::RasterFontCache::instance().get(kFont);
    ASSERT_NE(font, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ModelText modelled{.text = text, .size = c.size, .scale = c.scale, .constraint = c.constraint};
        const ModelImage model = kr::test::modelText(kr::test::kDejaVuSans, modelled, false);
        TextFormat working = TextFormat::scaledCopy(formatOf(modelled), c.scale);
        std::vector<std::uint16_t> glyphs;
        std::vector<std::uint16_t> units(text.begin(), text.end());
        font->mapUnits(units, glyphs);
        const Vector2<float> size = engine::measureAndFitText(*font, working, glyphs);
        EXPECT_EQ(working.getTextSize(), model.size);
        EXPECT_EQ(size.x, model.run_width);
        EXPECT_EQ(size.y, model.run_height);
        Image image;
        ASSERT_TRUE(rasterizeText(image, text, formatOf(modelled), c.scale));
        EXPECT_EQ(image.getSize().x, model.width);
        EXPECT_EQ(image.getSize().y, model.height);
        if (model.size > engine::TextFormat::kMinimumTextSize && c.constraint > 0) {
            EXPECT_LE(size.x, c.constraint * c.scale);
        }
    }
}

// A run past 1024 pixels is drawn at the scale that brings it to 1024, with its glyphs where the
// model puts them.
TEST_F(TextRasterizerTest, TextLongerThanTheLimitIsFitted) {
    const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    const std::string text = sentence + sentence + sentence;
    const ModelImage unlimited =
        kr::test::modelText(kr::test::kDejaVuSans, {.text = text, .size = 40, .scale = 1.0F / 4}, false);
    const float fullWidth = unlimited.run_width * 4;
    ASSERT_GT(fullWidth, 2500.0F);
    const Image wide = expectMatchesModel({.text = text, .size = 40});
    EXPECT_LE(wide.getSize().x, engine::kMaxTextImageSide);
    EXPECT_GE(wide.getSize().x, engine::kMaxTextImageSide - 1);
    const ModelImage model = kr::test::modelText(kr::test::kDejaVuSans, {.text = text, .size = 40}, false);
    EXPECT_NEAR(model.size, 40 * 1024 / fullWidth, 1e-3);

    // Too tall: the height sets the factor.
    const Image tall = expectMatchesModel({.text = "Ig", .size = 1500});
    EXPECT_LE(tall.getSize().y, engine::kMaxTextImageSide);
    EXPECT_GE(tall.getSize().y, engine::kMaxTextImageSide - 2);
}

TEST_F(TextRasterizerTest, ShadowGrowsTheImageAsTheOffsetAndBlurSay) {
    struct Case {
        std::array<float, 3> shadow;
        float scale;
        int growth_x;
        int growth_y;
    };
    const std::vector<Case> cases = {
        {{4, -4, 1}, 1, 4, 4},  {{1, 1, 3}, 1, 6, 6}, {{-7, 2, 0}, 1, 7, 2},
        {{1, -5, 2}, 2, 8, 10}, {{0, 0, 0}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.growth_x);
        const ModelText plain{.text = "Shade", .size = 18, .scale = c.scale};
        ModelText shaded = plain;
        shaded.shadow = c.shadow;
        Image without;
        Image with;
        ASSERT_TRUE(rasterizeText(without, plain.text, formatOf(plain), c.scale));
        TextFormat format = formatOf(shaded);
        format.setShadowColor({0, 0, 0, 1});
        ASSERT_TRUE(rasterizeText(with, shaded.text, format, c.scale));
        EXPECT_EQ(with.getSize().x - without.getSize().x, c.growth_x);
        EXPECT_EQ(with.getSize().y - without.getSize().y, c.growth_y);
        const ModelImage model = kr::test::modelText(kr::test::kDejaVuSans, shaded, false);
        EXPECT_EQ(with.getSize().x, model.width);
        EXPECT_EQ(with.getSize().y, model.height);
    }
}

// The shadow is the run's coverage in the shadow colour, moved by the offset in the drawing space (as
// displayed, x to the right and y downwards) and blurred by the documented Gaussian; the text lies
// over it where the Part places text with a shadow.
TEST_F(TextRasterizerTest, ShadowFallsWhereTheOffsetSays) {
    struct Case {
        std::array<float, 3> shadow;
        float scale;
    };
    const std::vector<Case> cases = {{{3, -2, 0}, 1}, {{-2, 4, 0}, 1}, {{2, 2, 3}, 1}, {{1.5F, -1, 1}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shadow[0]) + ", " + std::to_string(c.shadow[1]) + ", " +
                     std::to_string(c.shadow[2]));
        ModelText text{.text = "Cast", .size = 20, .scale = c.scale, .text_color = {0, 1, 0, 1}};
        text.shadow = c.shadow;
        const ModelImage model = kr::test::modelText(kr::test::kDejaVuSans, text);
        // The shadow beneath the model's layer, in numpy: a red copy of its coverage moved and blurred.
        std::string pixels;
        for (const std::uint8_t v : model.pixels) {
            pixels += std::to_string(v) + ",";
        }
        const float ox = c.shadow[0] * c.scale;
        const float oy = c.shadow[1] * c.scale;
        const float blur = c.shadow[2] * c.scale;
        const std::string expectedText = kr::test::runPython(
            "import numpy as np, math\n"
            "L = np.array([" +
            pixels + "], dtype=np.float64).reshape(" + std::to_string(model.height) + ", " +
            std::to_string(model.width) +
            ", 4) / 255\n"
            "h, w = L.shape[:2]\nA = L[:, :, 3].copy()\n"
            "R = int(math.ceil(min(" +
            std::to_string(blur) +
            ", 32)))\n"
            "if R >= 1:\n"
            "    s = R / 3.0\n    k = np.exp(-np.arange(-R, R + 1) ** 2 / (2 * s * s)); k /= k.sum()\n"
            "    P = np.pad(A, R)\n"
            "    A = sum(k[i] * P[R:R + h, i:i + w] for i in range(2 * R + 1))\n"
            "    P = np.pad(A, R)\n"
            "    A = sum(k[i] * P[i:i + h, R:R + w] for i in range(2 * R + 1))\n"
            // shadow(x, row) = A(x - ox, row + oy), bilinear, zero outside.
            "ox, oy = " +
            std::to_string(ox) + ", " + std::to_string(oy) +
            "\n"
            "def at(x, y):\n"
            "    return A[y, x] if 0 <= x < w and 0 <= y < h else 0.0\n"
            "S = np.zeros((h, w))\n"
            "for y in range(h):\n"
            "    for x in range(w):\n"
            "        sx, sy = x - ox, y + oy\n"
            "        bx, by = math.floor(sx), math.floor(sy)\n"
            "        fx, fy = sx - bx, sy - by\n"
            "        S[y, x] = (at(bx, by) * (1 - fx) + at(bx + 1, by) * fx) * (1 - fy) + "
            "(at(bx, by + 1) * (1 - fx) + at(bx + 1, by + 1) * fx) * fy\n"
            "S = np.minimum(S, 1)\n"
            "out = L + np.stack([S, 0 * S, 0 * S, S], axis=2) * (1 - L[:, :, 3:4])\n"
            "print(' '.join(str(int(round(v * 255))) for v in out.reshape(-1)))\n");
        std::vector<std::uint8_t> expected;
        std::istringstream values(expectedText);
        for (int v = 0; values >> v;) {
            expected.push_back(static_cast<std::uint8_t>(v));
        }
        TextFormat format = formatOf(text);
        format.setShadowColor({1, 0, 0, 1});
        Image image;
        ASSERT_TRUE(rasterizeText(image, text.text, format, c.scale));
        ASSERT_EQ(image.getSize().x, model.width);
        ASSERT_EQ(image.getSize().y, model.height);
        const kr::test::ImageDifference difference = kr::test::compare(image, expected);
        EXPECT_LE(difference.largest, 20) << "mean " << difference.mean;
        EXPECT_LE(difference.mean, 2.0) << "largest " << difference.largest;
    }
}

// The outline is the stroke of every glyph's contour, of the outline size centred on it, in the
// outline colour over the glyph's fill.
TEST_F(TextRasterizerTest, OutlineStrokesTheGlyphsContours) {
    struct Case {
        float size;
        float scale;
        float outline;
    };
    for (const Case& c : std::vector<Case>{{20, 1, 2}, {16, 2, 1.5F}, {30, 1, 4}}) {
        SCOPED_TRACE(c.outline);
        ModelText text{.text = "Rim", .size = c.size, .scale = c.scale, .text_color = {0, 0, 0, 1}};
        text.outline = c.outline;
        text.outline_color = {{1, 1, 1, 1}};
        const Image outlined = expectMatchesModel(text, 20);
        // The ink reaches half the line width further than the fill alone, left of the first glyph.
        const ModelText plainText{.text = "Rim", .size = c.size, .scale = c.scale};
        Image plain;
        ASSERT_TRUE(rasterizeText(plain, plainText.text, formatOf(plainText), c.scale));
        const auto firstInkedColumn = [](const Image& image) {
            for (int x = 0; x < image.getSize().x; ++x) {
                for (int y = 0; y < image.getSize().y; ++y) {
                    if (image.getRow(y)[x * 4 + 3] > 127) {
                        return x;
                    }
                }
            }
            return -1;
        };
        EXPECT_NEAR(firstInkedColumn(plain) - firstInkedColumn(outlined), c.outline * c.scale / 2, 1.0);
    }
}

TEST_F(TextRasterizerTest, FillColourCoversTheWholeImage) {
    TextFormat format(kFont, 14, {0, 0, 0, 1});
    format.setFillColor({0.2F, 0.4F, 0.6F, 0.5F});
    Image image;
    ASSERT_TRUE(rasterizeText(image, "H", format, 1));
    ASSERT_FALSE(image.empty());
    // Corners hold the fill, premultiplied; the stem of the H is the text colour.
    for (const auto& corner : {std::pair{0, 0}, {image.getSize().x - 1, 0}, {0, image.getSize().y - 1}}) {
        const std::uint8_t* p = image.getRow(corner.second) + corner.first * 4;
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{26, 51, 77, 128}));
    }
    int opaqueBlack = 0;
    for (std::size_t p = 0; p < image.getByteCount(); p += 4) {
        const std::uint8_t* pixel = image.getData() + p;
        opaqueBlack += pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 255 ? 1 : 0;
    }
    EXPECT_GT(opaqueBlack, 10);
}

TEST_F(TextRasterizerTest, TextThatDrawsNothingGivesAnImageWithoutPixels) {
    for (const std::string& text : {std::string(), std::string("bad \xC3(")}) {
        Image image;
        ASSERT_TRUE(image.create({4, 4}, 32));
        EXPECT_TRUE(rasterizeText(image, text, TextFormat(kFont, 14, {0, 0, 0, 1}), 1));
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(image.getSize().x, 0);
    }
}

TEST_F(TextRasterizerTest, AFontThatIsNowhereFailsEveryTimeWithAMessage) {
    const dbg::PrintCapture capture;
    Image image;
    ASSERT_TRUE(image.create({3, 2}, 32));
    image.getData()[5] = 77;
    const TextFormat format("textfonts://NoSuchFont.ttf", 14, {0, 0, 0, 1});
    EXPECT_FALSE(rasterizeText(image, "x", format, 1));
    EXPECT_FALSE(rasterizeText(image, "x", format, 1));
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"text: could not load 'textfonts://NoSuchFont.ttf'!",
                                        "text: could not load 'textfonts://NoSuchFont.ttf'!"}));
    EXPECT_EQ(image.getSize().x, 3) << "the image is untouched";
    EXPECT_EQ(image.getData()[5], 77);
    EXPECT_EQ(engine::RasterFontCache::instance().find("textfonts://NoSuchFont.ttf"), nullptr);
}

// Whatever numbers a format holds, the image stays within the limit and drawing ends.
TEST_F(TextRasterizerTest, HostileFormatsStayWithinTheLimit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float size;
        float scale;
        float spacing;
        float constraint;
        std::array<float, 3> shadow;
        float outline;
    };
    const std::vector<Case> cases = {
        {14, nan, 0, 0, {0, 0, 0}, 0},      {14, inf, 0, 0, {0, 0, 0}, 0},
        {14, -3, 0, 0, {0, 0, 0}, 0},       {14, 1e30F, 0, 0, {0, 0, 0}, 0},
        {1e30F, 1, 0, 0, {0, 0, 0}, 0},     {14, 1, 1e9F, 0, {0, 0, 0}, 0},
        {14, 1, -1e9F, 0, {0, 0, 0}, 0},    {14, 1, nan, 0, {0, 0, 0}, 0},
        {14, 1, 0, 1e-30F, {0, 0, 0}, 0},   {14, 1, 0, nan, {0, 0, 0}, 0},
        {14, 1, 0, 0, {1e9F, -1e9F, 0}, 0}, {14, 1, 0, 0, {3, 3, 1e9F}, 0},
        {14, 1, 0, 0, {nan, inf, nan}, 0},  {14, 1, 0, 0, {2, 2, -5}, 0},
        {14, 1, 0, 0, {0, 0, 0}, 1e9F},     {14, 1, 0, 0, {0, 0, 0}, nan},
        {14, 1, 0, 0, {0, 0, 0}, -4},
    };
    for (const Case& c : cases) {
        TextFormat format(kFont, c.size, {0, 0, 0, 1});
        format.setExtraTextSpacing(c.spacing);
        format.setWidthConstraint(c.constraint);
        if (c.shadow != std::array<float, 3>{0, 0, 0}) {
            format.setShadowOffset({c.shadow[0], c.shadow[1]});
            format.setShadowBlurAmount(c.shadow[2]);
        }
        if (c.outline != 0) {
            format.setOutlineSize(c.outline);
        }
        Image image;
        EXPECT_TRUE(rasterizeText(image, "Hostile", format, c.scale));
        EXPECT_LE(image.getSize().x, engine::kMaxTextImageSide);
        EXPECT_LE(image.getSize().y, engine::kMaxTextImageSide);
    }
}

}  // namespace
