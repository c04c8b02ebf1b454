#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/Image.h"
#include "engine/scene/TextFormat.h"
#include "engine/systemfont/RasterFontCache.h"
#include "engine/systemfont/TextRasterizer.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::RasterFont;
using engine::RasterFontCache;

class RasterFontCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new kr::test::TempDir();
        for (const std::string& options : {std::string(), std::string("--no-cmap"),
                                           std::string("--damage segment"), std::string("--damage arrays")}) {
            std::string name = options.empty() ? "tiny" : options.substr(options.rfind(' ') + 1);
            if (name == "--no-cmap") {
                name = "nocmap";
            }
            makeFont(options, s_dir->file(name + ".ttf"));
        }
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("tinyfonts", s_dir->path()));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    static void makeFont(const std::string& options, const std::string& path) {
        const kr::test::ProcessResult result =
            kr::test::runCommand(kr::test::shellQuote(kr::test::pythonPath()) + " " +
                                 kr::test::shellQuote(std::string(kr::test::sourceDir()) +
                                                      "/tests/engine/systemfont/tiny_font.py") +
                                 " " + options + " " + kr::test::shellQuote(path));
        ASSERT_EQ(result.exit_code, 0) << options;
    }

    static kr::test::TempDir* s_dir;
};

kr::test::TempDir* RasterFontCacheTest::s_dir = nullptr;

// "font://HelveticaNeue" is the system's sans-serif font, as fontconfig's own tool names it.
TEST_F(RasterFontCacheTest, SystemFontNamesAreInstalledFonts) {
    const kr::test::ProcessResult sans = kr::test::runCommand("fc-match -f '%{file}' sans-serif");
    ASSERT_EQ(sans.exit_code, 0);
    RasterFont* font = RasterFontCache::instance().get("font://HelveticaNeue");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getFont().getPath(), sans.output);
    EXPECT_TRUE(font->hasCharacterMap());
    EXPECT_EQ(RasterFontCache::instance().get("font://HelveticaNeue"), font) << "made once";
    EXPECT_EQ(RasterFontCache::instance().find("font://HelveticaNeue"), font);
    // The scheme is part of the key: the same name under another scheme is another entry.
    RasterFont* other = RasterFontCache::instance().get("system://HelveticaNeue");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, font);
}

TEST_F(RasterFontCacheTest, OtherNamesOpenTheFileTheURINames) {
    RasterFont* font = RasterFontCache::instance().get("tinyfonts://tiny.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getFont().getPath(), "") << "made from the file's bytes";
    EXPECT_EQ(font->getFont().getFamilyName(), "Tiny Test");
    ASSERT_TRUE(font->hasCharacterMap());
    const std::vector<std::uint16_t> units = {'A', 'B', 0xE9, 'C'};
    std::vector<std::uint16_t> glyphs;
    font->mapUnits(units, glyphs);
    EXPECT_EQ(glyphs, (std::vector<std::uint16_t>{1, 2, 3, 0}));
}

// A file that holds no font gives no font and no message, a URI that opens no file the message; neither
// is kept, so once the file holds a font the same URI opens it.
TEST_F(RasterFontCacheTest, FailuresAreTriedAgain) {
    const dbg::PrintCapture capture;
    s_dir->write("later.ttf", "not yet a font");
    EXPECT_EQ(RasterFontCache::instance().get("tinyfonts://later.ttf"), nullptr);
    EXPECT_EQ(RasterFontCache::instance().get("tinyfonts://absent.ttf"), nullptr);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"text: could not load 'tinyfonts://absent.ttf'!"});
    EXPECT_EQ(RasterFontCache::instance().find("tinyfonts://later.ttf"), nullptr);
    makeFont("", s_dir->file("later.ttf"));
    makeFont("", s_dir->file("absent.ttf"));
    EXPECT_NE(RasterFontCache::instance().get("tinyfonts://later.ttf"), nullptr);
    EXPECT_NE(RasterFontCache::instance().get("tinyfonts://absent.ttf"), nullptr);
}

// A font whose character map is missing or damaged is reported once and maps text to no glyphs:
// its text draws nothing, and drawing it succeeds.
TEST_F(RasterFontCacheTest, DamagedCharacterMapsDrawNoGlyphs) {
    struct Case {
        const char* uri;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"tinyfonts://segment.ttf",
         "RasterFont::make - WARNING - 'tinyfonts://segment.ttf': segment 0 of the character map points "
         "outside "
         "its glyph array; it draws no glyphs"},
        {"tinyfonts://arrays.ttf",
         "RasterFont::make - WARNING - 'tinyfonts://arrays.ttf': the character map's segment arrays run past "
         "its "
         "subtable; it draws no glyphs"},
        {"tinyfonts://nocmap.ttf",
         "RasterFont::make - WARNING - 'tinyfonts://nocmap.ttf': the font has no character map; it draws no "
         "glyphs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        const dbg::PrintCapture capture;
        const engine::TextFormat format(c.uri, 20, {0, 0, 0, 1});
        for (int i = 0; i < 2; ++i) {
            engine::Image image;
            EXPECT_TRUE(engine::rasterizeText(image, "AB", format, 1));
            EXPECT_TRUE(image.empty());
        }
        EXPECT_EQ(capture.messages(), std::vector<std::string>{c.message});
        RasterFont* font = RasterFontCache::instance().find(c.uri);
        ASSERT_NE(font, nullptr);
        EXPECT_FALSE(font->hasCharacterMap());
    }
}

}  // namespace
