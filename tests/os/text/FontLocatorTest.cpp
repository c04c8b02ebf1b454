#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/text/FontLocator.h"
#include "tests/support/Python.h"

namespace {

using os::text::FontLocator;

std::string fcMatch(const std::string& pattern) {
    const kr::test::ProcessResult result =
        kr::test::runCommand("fc-match -f '%{file}' " + kr::test::shellQuote(pattern));
    EXPECT_EQ(result.exit_code, 0) << pattern;
    return result.output;
}

// The platform's system font names are the system's sans-serif font in their style, as fontconfig's
// own tool matches it; installed fonts answer to their family, full and PostScript names.
TEST(FontLocatorTest, FindsTheFontsANameStandsFor) {
    struct Case {
        std::string name;
        std::string pattern;  // what fc-match is asked for the same font
    };
    const std::vector<Case> cases = {
        {"HelveticaNeue", "sans-serif:outline=true"},
        {"HelveticaNeue-Bold", "sans-serif:bold:outline=true"},
        {"HelveticaNeue-Italic", "sans-serif:italic:outline=true"},
        {"Helvetica", "sans-serif:outline=true"},
        {"Helvetica-BoldOblique", "sans-serif:bold:oblique:outline=true"},
        {"DejaVu Sans", "DejaVu Sans"},
        {"dejavu sans mono", "DejaVu Sans Mono"},
        {"DejaVuSans-Bold", "DejaVu Sans:bold"},
        {"DejaVu Serif Bold", "DejaVu Serif:bold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto located = FontLocator::locate(c.name);
        ASSERT_TRUE(located);
        EXPECT_EQ(located->path, fcMatch(c.pattern));
        EXPECT_EQ(located->index, 0);
    }
}

// fontconfig answers every name with some font; a name that only a substitute answers names none.
TEST(FontLocatorTest, NamesNoInstalledFontHasFindNothing) {
    for (const std::string& name :
         {std::string("NoSuchFontAnywhere"), std::string(), std::string("Helvetica Neue"),
          std::string("DejaVuSans.ttf"), std::string("DejaVu\0Sans", 11), std::string("sans-serif")}) {
        EXPECT_FALSE(FontLocator::locate(name)) << name;
    }
}

}  // namespace
