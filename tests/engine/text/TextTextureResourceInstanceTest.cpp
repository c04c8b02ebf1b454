#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/Image.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/text/TextStyleSharedData.h"
#include "engine/text/TextStyles.h"
#include "engine/text/TextTextureResourceInstance.h"
#include "engine/text/TextTextureResourceLoader.h"
#include "tests/support/Python.h"
#include "tests/support/RecordingTextureLoader.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFonts.h"

namespace {

using engine::Resources;
using engine::TextTextureResource;
using engine::TextureResource;
using kr::test::RecordingTextureLoader;
using kr::test::TextFonts;
using Options = TextTextureResource::Options;

std::vector<std::uint32_t> codePoints(const std::string& text) {
    return {text.begin(), text.end()};
}

std::shared_ptr<TextTextureResourceInstance> newText(const std::string& style) {
    auto text =
        std::static_pointer_cast<TextTextureResourceInstance>(engine::casting::fast_cast<TextTextureResource>(
            Resources::instance().get(TextTextureResource::emptyURI(), nullptr, nullptr,
                                      engine::LoadFlags::kBoth, TextTextureResource::staticClassInfo())));
    if (text) {
        text->setStyle(style);
    }
    return text;
}

std::string prelude() {
    return std::string("import sys\nsys.path.insert(0, '") + kr::test::sourceDir() +
           "/tests/engine/text')\nimport text_reference as ref\nimport numpy as np\nFONT = '" +
           TextFonts::kDejaVuSans + "'\n";
}

const RecordingTextureLoader::Picture* pictureOf(const std::shared_ptr<TextureResource>& texture) {
    for (const RecordingTextureLoader::Picture& picture : RecordingTextureLoader::instance().pictures()) {
        if (picture.texture.lock() == texture) {
            return &picture;
        }
    }
    return nullptr;
}

class TextTextures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TextFonts& fonts = TextFonts::get();
        // Styles copy the break characters when they load.
        fonts.database().setWrapCharacters({' '});
        fonts.addStyle("packed", 18, "Hello wrd!", true);
        fonts.addStyle("packed-outlined", 18, "Hi", true, 2.0F);
        fonts.addStyle("plain", 20, "", false);
        fonts.addStyle("plain-outlined", 20, "", false, 1.0F);
        for (const char* name : {"packed", "packed-outlined", "plain", "plain-outlined"}) {
            ASSERT_NE(engine::TextStyles::get().load(name), nullptr) << name;
        }
    }
};

TEST_F(TextTextures, EveryEmptyTextTextureRequestGivesANewOne) {
    (void)TextFonts::get();
    const auto a = newText("plain");
    const auto b = newText("plain");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->classInfo().m_name, "engine::TextTextureResource");
    EXPECT_EQ(a->getStyleName(), "plain");
    // An unknown style changes nothing.
    a->setStyle("no-such-style");
    EXPECT_EQ(a->getStyleName(), "plain");
    EXPECT_EQ(a->getSharedData(), b->getSharedData());
}

TEST_F(TextTextures, TextsOfAPrepackedStyleShareItsAtlasTextures) {
    const auto style = engine::TextStyles::get().load("packed");
    ASSERT_NE(style, nullptr);
    const std::shared_ptr<TextureResource> fill = style->getTexture(TextTextureResource::RenderTypeGlyph);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(style->getTexture(TextTextureResource::RenderTypeOutline), nullptr);
    EXPECT_EQ(style->getTexture(2), nullptr);
    EXPECT_EQ(style->getTexture(-1), nullptr);
    EXPECT_EQ(fill->getFilter(), 1U);
    EXPECT_TRUE(fill->hasDependency(style->getSharedData()));

    // The texture is 8-bit alpha without mipmaps, drawn by the style's fill callback.
    const RecordingTextureLoader::Picture* picture = pictureOf(fill);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->options, (engine::TextureOptions{3, false, false}));
    engine::Image expected;
    style->getSharedData()->renderGlyphImage(expected);
    EXPECT_EQ(Vector2<int>(picture->width, picture->height), expected.getSize());
    EXPECT_EQ(picture->pixels,
              std::vector<std::uint8_t>(expected.getData(), expected.getData() + expected.getByteCount()));

    const auto a = newText("packed");
    const auto b = newText("packed");
    const std::size_t made = RecordingTextureLoader::instance().pictures().size();
    for (int round = 0; round < 5; ++round) {
        for (const auto& text : {a, b}) {
            Options options;
            options.height = 10.0F + static_cast<float>(round);
            text->setText(codePoints("Hello world!"), options, 1.0F, 1.0F);
            text->build(options, false);
            EXPECT_EQ(text->getTexture(0), fill);
            EXPECT_EQ(text->getTexture(1), nullptr);
            EXPECT_EQ(text->getQuads().size(), 12U);
        }
    }
    EXPECT_EQ(RecordingTextureLoader::instance().pictures().size(), made);
    // Rebuilding takes the atlas again without piling up dependencies: shared data and texture.
    EXPECT_EQ(a->getDependencyCount(), 2U);

    // An outlined style has both atlas textures.
    const auto outlined = engine::TextStyles::get().load("packed-outlined");
    ASSERT_NE(outlined, nullptr);
    EXPECT_NE(outlined->getTexture(1), nullptr);
    const RecordingTextureLoader::Picture* outline = pictureOf(outlined->getTexture(1));
    ASSERT_NE(outline, nullptr);
    engine::Image expectedOutline;
    outlined->getSharedData()->renderOutlineImage(expectedOutline);
    EXPECT_EQ(outline->pixels,
              std::vector<std::uint8_t>(expectedOutline.getData(),
                                        expectedOutline.getData() + expectedOutline.getByteCount()));
}

// A style-atlas text lays out with the style's glyphs scaled by its height over the style's pixel size;
// a height of 0 takes the style's size, so the text keeps its shape instead of collapsing.
TEST_F(TextTextures, AStyleAtlasTextOfHeightZeroTakesTheStylesSize) {
    const auto zero = newText("packed");
    const auto sized = newText("packed");
    const auto half = newText("packed");
    Options options;
    zero->setText(codePoints("Hello"), options, 1.0F, 1.0F);
    zero->build(options, false);
    options.height = 18.0F;
    sized->setText(codePoints("Hello"), options, 1.0F, 1.0F);
    sized->build(options, false);
    options.height = 9.0F;
    half->setText(codePoints("Hello"), options, 1.0F, 1.0F);
    half->build(options, false);

    ASSERT_EQ(zero->getPlacedGlyphs().size(), 5U);
    EXPECT_GT(zero->getSize().x, 10.0F);
    EXPECT_EQ(zero->getSize(), sized->getSize());
    EXPECT_NEAR(half->getSize().x, sized->getSize().x * 0.5F, 1e-4F);
    EXPECT_NEAR(half->getSize().y, sized->getSize().y * 0.5F, 1e-4F);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(zero->getPlacedGlyphs()[i].left, sized->getPlacedGlyphs()[i].left);
        // Normalised to the box, half the height is the same layout.
        EXPECT_NEAR(half->getPlacedGlyphs()[i].left, sized->getPlacedGlyphs()[i].left, 1e-5F);
        EXPECT_NEAR(half->getPlacedGlyphs()[i].top, sized->getPlacedGlyphs()[i].top, 1e-5F);
    }
    // Quads carry the atlas's texture rectangles.
    const auto& atlas = zero->getSharedData()->getAtlasGlyphs();
    const engine::TextQuad& e = zero->getQuads()[1];
    EXPECT_EQ(e.u0, atlas.at('e').uv_lower.x);
    EXPECT_EQ(e.v1, atlas.at('e').uv_upper.y);
}

// An own atlas holds the text's characters and the extra ones, each drawn where its record says, as
// FreeType draws it; rebuilding with the same characters keeps it, a new character packs it again.
TEST_F(TextTextures, AnOwnAtlasHoldsTheTextsCharactersAsFreeTypeDrawsThem) {
    const auto text = newText("plain-outlined");
    Options options;
    options.height = 24.0F;
    options.atlas_texture = true;
    options.atlas_extra_characters = "xyz\xc3\xa9";  // and U+00E9
    text->setText(codePoints("Tag"), options, 1.0F, 1.0F);
    text->build(options, false);
    const std::shared_ptr<TextureResource> fill = text->getTexture(0);
    const std::shared_ptr<TextureResource> outline = text->getTexture(1);
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(outline, nullptr);
    const auto& atlas = text->getOwnAtlasGlyphs();
    std::vector<std::uint32_t> keys;
    for (const auto& [c, info] : atlas) {
        keys.push_back(c);
    }
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{'T', 'a', 'g', 'x', 'y', 'z', 0xE9}));
    EXPECT_EQ(text->getQuads().size(), 3U);

    kr::test::TempDir dir;
    std::ostringstream cells;
    for (const auto& [c, info] : atlas) {
        const auto& measured = text->getGlyphTable().at(c);
        cells << "(" << c << ", " << info.cell_box.bl.x << ", " << info.cell_box.bl.y << ", "
              << measured.glyph_box.bl.x << ", " << measured.glyph_box.bl.y << "),";
    }
    for (const auto& [name, texture] : {std::pair{"fill", fill}, std::pair{"outline", outline}}) {
        const RecordingTextureLoader::Picture* picture = pictureOf(texture);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(Vector2<int>(picture->width, picture->height), text->getTextureSize());
        dir.write(std::string(name) + ".raw", std::string(picture->pixels.begin(), picture->pixels.end()));
    }
    const Vector2<int> size = text->getTextureSize();
    // The outline is 1 text unit at 24 / 20 of the style's size.
    const float outlineWidth = text->getOutlineWidth() * text->getTextureScale();
    EXPECT_FLOAT_EQ(outlineWidth, 1.2F);
    const std::string report = kr::test::runPython(
        prelude() + "W, H = " + std::to_string(size.x) + ", " + std::to_string(size.y) +
        "\nw = " + std::to_string(outlineWidth) + "\ncells = [" + cells.str() +
        "]\n"
        "for name, width in (('fill', 0), ('outline', w)):\n"
        "    want = np.zeros((H, W), np.int32)\n"
        "    for c, x0, y0, gx, gy in cells:\n"
        "        ref.place(want, FONT, 24, True, c, width, x0 + 2 + w - gx, y0 + 2 + w - gy)\n"
        "    got = np.fromfile('" +
        dir.path() +
        "/' + name + '.raw', dtype=np.uint8).astype(np.int32).reshape(H, W)\n"
        "    d = np.abs(got - want)\n"
        "    print(name, int(d.max()), round(float(d.mean()), 4))\n");
    std::istringstream in(report);
    for (const char* name : {"fill", "outline"}) {
        std::string label;
        int largest = 0;
        double mean = 0;
        in >> label >> largest >> mean;
        EXPECT_EQ(label, name) << report;
        EXPECT_LE(largest, 64) << report;
        EXPECT_LT(mean, 0.5) << report;
    }

    // The same characters again: the atlas and its textures stay.
    text->setText(codePoints("gaT"), options, 1.0F, 1.0F);
    text->build(options, false);
    EXPECT_EQ(text->getTexture(0), fill);
    // A character the atlas lacks packs it again.
    text->setText(codePoints("Tags"), options, 1.0F, 1.0F);
    text->build(options, false);
    EXPECT_NE(text->getTexture(0), fill);
    EXPECT_TRUE(text->getOwnAtlasGlyphs().contains('s'));
    EXPECT_EQ(text->getQuads().size(), 4U);

    // An atlas that cannot fit keeps the textures it had, with one message.
    const std::shared_ptr<TextureResource> kept = text->getTexture(0);
    dbg::PrintCapture capture;
    options.max_texture_size = {16, 16};
    text->setText(codePoints("Tagsq"), options, 1.0F, 1.0F);
    text->build(options, false);
    EXPECT_EQ(text->getTexture(0), kept);
    const std::vector<std::string> messages = capture.messages();
    EXPECT_EQ(
        std::count(messages.begin(), messages.end(),
                   "TextTextureResourceInstance::load - Could not pack glyphs into atlas texture for font!"),
        1);
}

// An own texture holds the whole text: one quad per word, the texture's sides the powers of two that
// hold the text and its margins (this device has no non-power-of-two textures), and every glyph drawn
// where its cell is.
TEST_F(TextTextures, AnOwnTextureHoldsTheWholeTextOneQuadAWord) {
    ASSERT_FALSE(TextTextureResourceInstance::nonPowerOfTwoSupported());
    const auto text = newText("plain");
    Options options;
    options.height = 20.0F;
    text->setText(codePoints("Two words"), options, 1.0F, 1.0F);
    text->build(options, false);
    ASSERT_NE(text->getTexture(0), nullptr);
    EXPECT_EQ(text->getTexture(1), nullptr);
    ASSERT_EQ(text->getQuads().size(), 3U);  // "Two", " ", "words"
    const Vector2<int> size = text->getTextureSize();
    EXPECT_EQ(size, Vector2<int>(128, 32));
    const RecordingTextureLoader::Picture* picture = pictureOf(text->getTexture(0));
    ASSERT_NE(picture, nullptr);

    kr::test::TempDir dir;
    dir.write("text.raw", std::string(picture->pixels.begin(), picture->pixels.end()));
    std::ostringstream cells;
    for (const engine::PlacedGlyph& g : text->getPlacedGlyphs()) {
        const auto& measured = text->getGlyphTable().at(g.code_point);
        cells << "(" << g.code_point << ", " << g.cell_box.bl.x << ", " << g.cell_box.bl.y << ", "
              << measured.glyph_box.bl.x << ", " << measured.glyph_box.bl.y << "),";
    }
    const std::string report =
        kr::test::runPython(prelude() + "W, H = " + std::to_string(size.x) + ", " + std::to_string(size.y) +
                            "\ncells = [" + cells.str() +
                            "]\n"
                            "want = np.zeros((H, W), np.int32)\n"
                            "for c, x0, y0, gx, gy in cells:\n"
                            "    if x0 != int(x0) or y0 != int(y0): print('fractional cell', x0, y0)\n"
                            "    bitmap, left, top = ref.glyph_bitmap(FONT, 20, True, c, 0)\n"
                            "    ref.stamp(want, bitmap, left, top, int(x0) - gx, int(y0) - gy)\n"
                            "got = np.fromfile('" +
                            dir.path() +
                            "/text.raw', dtype=np.uint8).astype(np.int32).reshape(H, W)\n"
                            "d = np.abs(got - want)\n"
                            "print(int(d.max()), round(float(d.mean()), 4))\n");
    std::istringstream in(report);
    int largest = 0;
    double mean = 0;
    in >> largest >> mean;
    EXPECT_LE(largest, 64) << report;
    EXPECT_LT(mean, 0.5) << report;

    // Each quad spans its word's glyphs and their texture rectangle.
    const engine::TextQuad& first = text->getQuads()[0];
    const engine::PlacedGlyph& t = text->getPlacedGlyphs()[0];
    EXPECT_EQ(first.left, t.left);
    EXPECT_EQ(first.u0, t.u0);
    EXPECT_FLOAT_EQ(first.u0, t.cell_box.bl.x / static_cast<float>(size.x));
}

TEST_F(TextTextures, ATextTooLargeForItsTextureIsLaidOutAgainSmaller) {
    const auto text = newText("plain");
    Options options;
    options.height = 40.0F;
    options.max_texture_size = {128, 64};
    dbg::PrintCapture capture;
    text->setText(codePoints("Far too wide for it"), options, 1.0F, 1.0F);
    text->build(options, false);
    EXPECT_TRUE(capture.contains(
        "TextTextureResource: Texture exceeded max size. Recomputing text formatting for new scale."));
    EXPECT_LT(text->getPixelSize(), 40.0F * 0.9F);
    EXPECT_GT(text->getPixelSize(), 1.0F);
    ASSERT_NE(text->getTexture(0), nullptr);
    EXPECT_LE(text->getTextureSize().x, 128);
    EXPECT_LE(text->getTextureSize().y, 64);

    // A maximum below the margins can never be met: the text gives up instead of shrinking forever.
    const auto tiny = newText("plain");
    options.max_texture_size = {1, 1};
    capture.clear();
    tiny->setText(codePoints("x"), options, 1.0F, 1.0F);
    tiny->build(options, false);
    EXPECT_EQ(tiny->getTexture(0), nullptr);
    EXPECT_TRUE(capture.contains(
        "TextTextureResource: Texture exceeded max size 1 x 1 after 8 smaller layouts; no texture."));
}

TEST_F(TextTextures, EmptyTextsAndTabs) {
    const auto text = newText("plain");
    Options options;
    text->setText({}, options, 1.0F, 1.0F);
    text->build(options, false);
    EXPECT_EQ(text->getSize(), Vector2<float>(0.0F, 0.0F));
    EXPECT_TRUE(text->getQuads().empty());
    EXPECT_EQ(text->getTexture(0), nullptr);

    text->setText(codePoints("\n"), options, 1.0F, 1.0F);
    text->build(options, false);
    EXPECT_EQ(text->getLines().size(), 2U);
    EXPECT_EQ(text->getSize(), Vector2<float>(0.0F, 0.0F));

    text->setText(codePoints("a\tb"), options, 1.0F, 1.0F);
    EXPECT_EQ(text->getCodePoints(), codePoints("a    b"));
    dbg::PrintCapture capture;
    options.tab_spacing = 0;
    text->setText(codePoints("a\tb\t"), options, 1.0F, 1.0F);
    EXPECT_EQ(text->getCodePoints(), codePoints("a\tb\t"));
    const std::vector<std::string> messages = capture.messages();
    EXPECT_EQ(
        std::count(messages.begin(), messages.end(),
                   "Warning: options.m_tab_spacing must be one or greater, or tabs will not be replaced with "
                   "spaces."),
        2);
}

// A rebuild of what was built already changes nothing and makes nothing; its pixel sources hold the text
// weakly, so a texture that outlives its text draws nothing rather than read freed memory.
TEST_F(TextTextures, UnchangedRebuildsKeepEverythingAndTexturesOutliveTheirText) {
    auto text = newText("plain-outlined");
    Options options;
    options.height = 20.0F;
    text->setText(codePoints("Same"), options, 1.0F, 1.0F);
    text->build(options, false);
    const std::shared_ptr<TextureResource> fill = text->getTexture(0);
    const std::shared_ptr<TextureResource> outline = text->getTexture(1);
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(outline, nullptr);
    const std::size_t made = RecordingTextureLoader::instance().pictures().size();
    for (int frame = 0; frame < 3; ++frame) {
        text->setText(codePoints("Same"), options, 1.0F, 1.0F);
        text->build(options, false);
    }
    EXPECT_EQ(text->getTexture(0), fill);
    EXPECT_EQ(RecordingTextureLoader::instance().pictures().size(), made);
    // A changed option builds again.
    options.align = TextTextureResource::Center;
    text->build(options, false);
    EXPECT_NE(text->getTexture(0), fill);

    const std::shared_ptr<TextureResource> kept = text->getTexture(0);
    const RecordingTextureLoader::Picture* picture = pictureOf(kept);
    ASSERT_NE(picture, nullptr);
    engine::Image again;
    picture->generator(again);
    EXPECT_EQ(std::vector<std::uint8_t>(again.getData(), again.getData() + again.getByteCount()),
              picture->pixels);
    text.reset();
    engine::Image afterwards;
    picture->generator(afterwards);
    EXPECT_TRUE(afterwards.empty());
}

}  // namespace
