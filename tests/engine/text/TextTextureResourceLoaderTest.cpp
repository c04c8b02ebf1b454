#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/Resources.h"
#include "engine/text/TextTextureResource.h"
#include "engine/text/TextTextureResourceLoader.h"
#include "tests/support/TextFonts.h"

namespace {

using engine::Resources;
using engine::TextTextureResource;
using engine::TextTextureResourceLoader;
using engine::URI;

std::shared_ptr<TextTextureResource> load(const URI& uri) {
    return engine::casting::fast_cast<TextTextureResource>(
        Resources::instance().get(uri, nullptr, &TextTextureResourceLoader::instance(),
                                  engine::LoadFlags::kBoth, TextTextureResource::staticClassInfo()));
}

TEST(TextTextureResourceLoader, MakesAStylesTextTextureOnceAndReportsWhatItCannotMake) {
    kr::test::TextFonts::get().addStyle("loader", 12, "z", false);
    const auto style = load(URI("builtin", "text_styles/loader"));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(load(URI("builtin", "text_styles/loader")), style);
    EXPECT_EQ(style->getLoader(), &TextTextureResourceLoader::instance());

    struct Case {
        URI uri;
        std::string message;
    };
    const std::vector<Case> cases = {
        {URI("builtin", "text_styles"),
         "TextTextureResourceLoader::load - Could not parse style name from URI 'builtin://text_styles'"},
        {URI("builtin", "text_styles/"),
         "TextTextureResourceLoader::load - Could not parse style name from URI 'builtin://text_styles/'"},
        {URI("builtin", "text_styles/missing"),
         "TextTextureResourceLoader::load - Could not initialize shared data for "
         "'builtin://text_styles/missing'"},
    };
    for (const Case& c : cases) {
        dbg::PrintCapture capture;
        EXPECT_EQ(load(c.uri), nullptr);
        EXPECT_TRUE(capture.contains(c.message)) << c.uri.getURI();
    }
}

TEST(TextTextureResourceLoader, TheEmptyTextTextureIsABuiltin) {
    (void)kr::test::TextFonts::get();
    const auto a =
        Resources::instance().get(TextTextureResource::emptyURI(), nullptr, nullptr, engine::LoadFlags::kBoth,
                                  TextTextureResource::staticClassInfo());
    const auto b = load(TextTextureResource::emptyURI());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(TextTextureResource::emptyURI().getURI(), "builtin://empty_texttexture");
}

}  // namespace
