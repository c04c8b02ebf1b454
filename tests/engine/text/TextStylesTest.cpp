#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/resources/Resources.h"
#include "engine/text/TextStyleSharedData.h"
#include "engine/text/TextStyles.h"
#include "engine/text/TextTextureResource.h"
#include "tests/support/TextFonts.h"

namespace {

using engine::TextStyles;
using kr::test::TextFonts;

TEST(TextStyles, LoadsAStyleOnceAndAgainAfterItsUnload) {
    TextFonts::get().addStyle("registry", 14, "ab", false);
    TextStyles& styles = TextStyles::get();
    std::shared_ptr<engine::TextTextureResource> style = styles.load("registry");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->getURI(), engine::URI("builtin", "text_styles/registry"));
    ASSERT_NE(style->getSharedData(), nullptr);
    EXPECT_EQ(style->getSharedData()->getName(), "registry");
    EXPECT_EQ(styles.load("registry"), style);

    const std::weak_ptr<engine::TextTextureResource> old = style;
    dbg::PrintCapture capture;
    styles.unload("registry");
    EXPECT_TRUE(capture.contains("TextStyles::unload - Unloading 'builtin://text_styles/registry'"));
    style.reset();
    engine::Resources::instance().unloadUnreferencedResources();
    EXPECT_TRUE(old.expired());
    const auto rebuilt = styles.load("registry");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->getURI(), engine::URI("builtin", "text_styles/registry"));
}

TEST(TextStyles, AnUnknownStyleLoadsNothing) {
    (void)TextFonts::get();
    EXPECT_EQ(TextStyles::get().load("unheard-of"), nullptr);
    EXPECT_EQ(TextStyles::get().load(""), nullptr);
}

}  // namespace
