#include <cmath>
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
    // pixel within a few steps and on average within one and a half: the model places each glyph at its
    // pen position rounded to 1/64 pixel and then scales its points, the engine rounds the placed
    // points once. A glyph a quarter of a pixel off differs by tens of steps along its edges.
    static Image expectMatchesModel(const ModelText& text) {
        const ModelImage model = kr::test::modelText(kr::test::kDejaVuSans, text);
        Image image;
        EXPECT_TRUE(rasterizeText(image, text.text, formatOf(text), text.scale));
        EXPECT_EQ(image.getSize().x, model.width);
        EXPECT_EQ(image.getSize().y, model.height);
        if (image.getSize().x == model.width && image.getSize().y == model.height) {
            const kr::test::ImageDifference difference = kr::test::compare(image, model.pixels);
            EXPECT_LE(difference.largest, 12) << "mean " << difference.mean << " over " << difference.inked;
            EXPECT_LE(difference.mean, 1.5) << "largest " << difference.largest;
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

}  // namespace
