#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/Resources.h"
#include "engine/text/TrueTypeFontResource.h"
#include "engine/text/TrueTypeFontResourceLoader.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFonts.h"

namespace {

using engine::Resources;
using engine::TrueTypeFontResource;
using engine::URI;
using kr::test::TextFonts;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TrueTypeFontResourceLoader, LoadsTheFileWholeUnderTheRequestedURI) {
    (void)TextFonts::get();
    const URI uri(TextFonts::kDejaVuURI);
    const auto font = Resources::instance().get<TrueTypeFontResource>(uri);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getURI(), uri);
    EXPECT_EQ(font->getLoader(), &engine::TrueTypeFontResourceLoader::instance());
    EXPECT_EQ(font->getBytes(), fileBytes(TextFonts::kDejaVuSans));
    EXPECT_STREQ(font->classInfo().m_name, "engine::TrueTypeFontResource");
    // Held by the manager: a second request is the same resource.
    EXPECT_EQ(Resources::instance().get<TrueTypeFontResource>(uri), font);
}

TEST(TrueTypeFontResourceLoader, AnyBytesAreKeptAsTheyAre) {
    TextFonts& fonts = TextFonts::get();
    const std::string bytes("\0\1not a font\xff", 13);
    fonts.folder().write("junk.ttf", bytes);
    const auto font = Resources::instance().get<TrueTypeFontResource>(URI("fonts", "junk.ttf"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getBytes(), bytes);
}

TEST(TrueTypeFontResourceLoader, AMissingFileIsReportedOnceAndGivesNothing) {
    (void)TextFonts::get();
    dbg::PrintCapture capture;
    const URI uri("fonts", "missing.ttf");
    EXPECT_EQ(Resources::instance().get<TrueTypeFontResource>(uri), nullptr);
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{
                  "TrueTypeFontResourceLoader::load - Unable to load TTF 'fonts://missing.ttf'."});
    EXPECT_EQ(Resources::instance().findLoaded(uri, TrueTypeFontResource::staticClassInfo()), nullptr);
}

}  // namespace
