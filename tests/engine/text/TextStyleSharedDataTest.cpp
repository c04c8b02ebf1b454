#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/DeviceInfo.h"
#include "engine/resources/Image.h"
#include "engine/resources/Resources.h"
#include "engine/text/GlyphEngine.h"
#include "engine/text/TextStyleSharedData.h"
#include "engine/text/TextStyleSharedDataLoader.h"
#include "engine/text/TrueTypeFontResource.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFonts.h"

namespace {

using engine::Resources;
using engine::TextStyleSharedData;
using engine::TextStyleSharedDataLoader;
using engine::URI;
using kr::test::TextFonts;

std::shared_ptr<TextStyleSharedData> loadStyle(const URI& uri) {
    return engine::casting::fast_cast<TextStyleSharedData>(
        Resources::instance().get(uri, nullptr, &TextStyleSharedDataLoader::instance(),
                                  engine::LoadFlags::kBoth, TextStyleSharedData::staticClassInfo()));
}

std::shared_ptr<TextStyleSharedData> loadNamed(const std::string& name) {
    return loadStyle(TextStyleSharedDataLoader::uriFor(name));
}

std::string prelude() {
    return std::string("import sys\nsys.path.insert(0, '") + kr::test::sourceDir() +
           "/tests/engine/text')\nimport text_reference as ref\nimport numpy as np\nFONT = '" +
           TextFonts::kDejaVuSans + "'\n";
}

TEST(TextStyleSharedData, DeviceTextScaleFollowsTheDisplay) {
    struct Case {
        std::optional<Vector2<int>> size;
        std::optional<float> scale;
        float expected;
    };
    const std::vector<Case> cases = {
        {Vector2<int>(480, 320), 2.0F, 3.0F},         {Vector2<int>(320, 480), 2.0F, 2.0F},
        {Vector2<int>(768, 1024), 1.0F, 2.1333334F},  {std::nullopt, 2.0F, 2.0F},
        {std::nullopt, std::nullopt, 1.0F},           {Vector2<int>(0, 480), 1.5F, 1.5F},
        {Vector2<int>(640, 640), std::nullopt, 2.0F},
    };
    for (const Case& c : cases) {
        engine::DeviceInfo device;
        device.erase("display.size");
        device.erase("display.scale");
        if (c.size) {
            device.set("display.size", *c.size);
        }
        if (c.scale) {
            device.set("display.scale", *c.scale);
        }
        EXPECT_FLOAT_EQ(TextStyleSharedData::computeDeviceTextScale(device), c.expected);
    }
}

TEST(TextStyleSharedData, FailuresAreOneLineAndNoStyle) {
    TextFonts& fonts = TextFonts::get();
    fonts.folder().write("broken.ttf", std::string(3000, 'x'));
    kr::test::FolderArchonDb::Style broken;
    broken.font = "fonts://broken.ttf";
    broken.size = 12;
    fonts.database().addLocalizedStyle("broken", broken);
    kr::test::FolderArchonDb::Style missing = broken;
    missing.font = "fonts://missing.ttf";
    fonts.database().addLocalizedStyle("fontless", missing);
    fonts.addStyle("prepacked-empty", 12, "", true);
    fonts.addStyle("prepacked-huge", 400, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                   true);

    struct Case {
        URI uri;
        std::string message;
    };
    const std::vector<Case> cases = {
        {URI("builtin", "text_style_sd"),
         "TextStyleSharedDataLoader::load - Could not parse style name from URI 'builtin://text_style_sd'"},
        {URI("builtin", "text_style_sd/"),
         "TextStyleSharedDataLoader::load - Could not parse style name from URI 'builtin://text_style_sd/'"},
        {TextStyleSharedDataLoader::uriFor("nobody"),
         "TextStyleSharedDataLoader::load - No ArchonDB reference for 'nobody'"},
        {TextStyleSharedDataLoader::uriFor("fontless"),
         "TextStyleSharedDataLoader::load - Invalid font for 'fontless'"},
        {TextStyleSharedDataLoader::uriFor("broken"),
         "TextStyleSharedDataLoader::load - Could not initialize AGG engine with "
         "'builtin://text_style_sd/broken'."},
        {TextStyleSharedDataLoader::uriFor("prepacked-empty"),
         "TextStyleSharedDataLoader::load - Could not pack glyphs into (1024, 1024) atlas texture for font "
         "'fonts://DejaVuSans.ttf'!"},
        {TextStyleSharedDataLoader::uriFor("prepacked-huge"),
         "TextStyleSharedDataLoader::load - Could not pack glyphs into (1024, 1024) atlas texture for font "
         "'fonts://DejaVuSans.ttf'!"},
    };
    for (const Case& c : cases) {
        dbg::PrintCapture capture;
        EXPECT_EQ(loadStyle(c.uri), nullptr) << c.uri.getURI();
        std::vector<std::string> ours;
        for (const std::string& m : capture.messages()) {
            if (m.rfind("TextStyleSharedDataLoader::", 0) == 0) {
                ours.push_back(m);
            }
        }
        EXPECT_EQ(ours, std::vector<std::string>{c.message}) << c.uri.getURI();
    }
}

TEST(TextStyleSharedData, AStyleLoadsOnceWithItsDescriptionAndFont) {
    TextFonts& fonts = TextFonts::get();
    fonts.database().setWrapCharacters({' ', '-'});
    fonts.addStyle("body", 12.9F, "cab", false, 1.25F, false);
    fonts.addStyle("a/b", 10, "x", false);
    const auto style = loadNamed("body");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(loadNamed("body"), style);
    EXPECT_EQ(style->getName(), "body");
    const engine::TextStyleInfo& info = style->getStyleInfo();
    EXPECT_EQ(info.font, URI(TextFonts::kDejaVuURI));
    EXPECT_EQ(info.size, 12U);
    EXPECT_EQ(info.characters, (std::vector<std::uint32_t>{'a', 'b', 'c'}));
    EXPECT_EQ(info.break_characters, (std::vector<std::uint32_t>{' ', '-'}));
    EXPECT_EQ(info.outline_width, 1.25F);
    EXPECT_FALSE(info.prepacked);
    EXPECT_FALSE(info.hinting);
    EXPECT_FALSE(style->getGlyphEngine().getHinting());

    const float scale = TextStyleSharedData::deviceTextScale();
    EXPECT_EQ(style->getDeviceScale(), scale);
    EXPECT_NEAR(style->getGlyphEngine().getHeight(), 12.0 * scale, 1.0 / 64.0);
    EXPECT_EQ(style->getCellGutter(), static_cast<std::uint32_t>(2.0F * scale));
    EXPECT_FLOAT_EQ(style->getOutlinePixelWidth(), 1.25F * scale);
    EXPECT_TRUE(style->getAtlasGlyphs().empty());
    EXPECT_TRUE(style->hasDependency(style->getFont()));
    EXPECT_EQ(style->getFont(),
              Resources::instance().get<engine::TrueTypeFontResource>(URI(TextFonts::kDejaVuURI)));

    // Everything after the path's first "/" names the style.
    const auto nested = loadStyle(URI("builtin", "text_style_sd/a/b"));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getName(), "a/b");
    // Both styles of the font share one font resource.
    EXPECT_EQ(nested->getFont(), style->getFont());
}

// A prepacked style's atlas: its size, every glyph's cell and texture rectangle, and the fill and
// outline coverage, against a model that packs FreeType's control boxes the same way and stamps
// FreeType's own bitmaps (the outline: the glyph's outside border stroked with round joins).
TEST(TextStyleSharedData, APrepackedAtlasHoldsFreeTypesGlyphsWhereThePackerPutThem) {
    TextFonts& fonts = TextFonts::get();
    const std::string characters = "ABCgjqW!0%";
    fonts.addStyle("atlas", 20, characters, true, 1.5F);
    dbg::PrintCapture capture;
    const auto style = loadNamed("atlas");
    ASSERT_NE(style, nullptr);
    const float scale = style->getDeviceScale();
    const Vector2<int> size = style->getAtlasSize();
    EXPECT_TRUE(capture.contains("TextStyleSharedDataLoader::load - Packed font size ( " +
                                 std::to_string(size.x) + ", " + std::to_string(size.y) + " )."));

    std::ostringstream records;
    for (const auto& [codePoint, info] : style->getAtlasGlyphs()) {
        records << codePoint << " " << info.cell_box.bl.x << " " << info.cell_box.bl.y << " "
                << info.cell_box.tr.x << " " << info.cell_box.tr.y << "\n";
        const float g = static_cast<float>(style->getAtlasGutter());
        EXPECT_FLOAT_EQ(info.uv_lower.x, (info.cell_box.bl.x + g) / static_cast<float>(size.x));
        EXPECT_FLOAT_EQ(info.uv_upper.y, (info.cell_box.tr.y - g) / static_cast<float>(size.y));
    }

    kr::test::TempDir dir;
    for (const bool outline : {false, true}) {
        engine::Image image;
        if (outline) {
            style->renderOutlineImage(image);
        } else {
            style->renderGlyphImage(image);
        }
        ASSERT_EQ(image.getSize(), size);
        ASSERT_EQ(image.getBitsPerPixel(), 8U);
        dir.write(outline ? "outline.raw" : "fill.raw",
                  std::string(reinterpret_cast<const char*>(image.getData()), image.getByteCount()));
    }

    std::string codes;
    for (const char c : characters) {
        codes += std::to_string(static_cast<int>(c)) + ",";
    }
    const std::string report = kr::test::runPython(
        prelude() + "scale = " + std::to_string(scale) + "\ncodes = [" + codes +
        "]\n"
        "size, placed, fill, widened = ref.style_atlas(FONT, 20 * scale, True, codes, 1.5 * scale, int(2 * "
        "scale))\n"
        "print(*size)\n"
        "for c in sorted(placed): print(c, *placed[c])\n"
        "for name, want in (('fill', fill), ('outline', widened)):\n"
        "    got = np.fromfile('" +
        dir.path() +
        "/' + name + '.raw', dtype=np.uint8).astype(np.int32).reshape(size[1], size[0])\n"
        "    d = np.abs(got - want)\n"
        "    print(name, int(d.max()), round(float(d.mean()), 4), int(np.count_nonzero(d > 64)))\n");
    std::istringstream in(report);
    int width = 0;
    int height = 0;
    in >> width >> height;
    EXPECT_EQ(size, Vector2<int>(width, height));
    std::string expectedRecords;
    std::string line;
    std::getline(in, line);
    for (std::size_t i = 0; i < style->getAtlasGlyphs().size() && std::getline(in, line); ++i) {
        expectedRecords += line + "\n";
    }
    EXPECT_EQ(records.str(), expectedRecords);
    for (const char* name : {"fill", "outline"}) {
        std::string label;
        int largest = 0;
        double mean = 0;
        int far = 0;
        in >> label >> largest >> mean >> far;
        EXPECT_EQ(label, name) << report;
        // Curves are flattened differently, and the two wideners join corners their own way: a few
        // levels along edges (at most an eighth of full coverage), none far off.
        EXPECT_LE(largest, 32) << name << ": " << report;
        EXPECT_LT(mean, 0.5) << name << ": " << report;
        EXPECT_EQ(far, 0) << name << ": " << report;
    }
}

TEST(TextStyleSharedData, ImageCallbacksLeaveAnythingButAnImageAlone) {
    TextFonts::get().addStyle("tiny", 10, "ab", true);
    const auto style = loadNamed("tiny");
    ASSERT_NE(style, nullptr);
    engine::GlyphEngine::Glyph ignored;
    EXPECT_TRUE(style->getGlyphEngine().glyph('a', ignored));
    engine::TrueTypeFontResource notAnImage(nullptr);
    style->renderGlyphImage(notAnImage);
    style->renderOutlineImage(notAnImage);
    EXPECT_EQ(style->getOutlinePixelWidth(), 0.0F);
}

}  // namespace
