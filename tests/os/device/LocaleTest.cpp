/*
 * Checks how the preferred languages and the country follow from four environment variables. Each
 * row sets or unsets all four through a guard that lives for one loop pass, so the result depends
 * on neither the host's locale nor the previous row.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/device/Locale.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

using Languages = std::vector<std::string>;

TEST(Locale, LanguagesAndCountryFromTheLocaleEnvironment) {
    struct Case {
        // LC_ALL beats LC_MESSAGES, which beats LANG. LANGUAGE replaces the language list alone:
        // pt_BR:fr::de over de_DE.UTF-8 gives pt, fr and de, skipping the empty entry, but the
        // country stays DE.
        std::optional<std::string> language, all, messages, lang;
        Languages languages;
        std::string country;
    };
    // Unset, as opposed to set but empty. The en_GB row shows that empty variables are passed over
    // too.
    const std::optional<std::string> none;
    // Language and country are judged apart: english_US loses its language but keeps US, and en_U5
    // the other way round.
    const Case cases[] = {
        {none, none, none, "de_DE.UTF-8", {"de"}, "DE"},
        {none, none, none, "sr_RS@latin", {"sr"}, "RS"},
        {none, none, none, "es_419.UTF-8", {"es"}, "419"},
        {none, none, "fr_CA", "de_DE.UTF-8", {"fr"}, "CA"},
        {none, "it_IT", "fr_CA", "de_DE", {"it"}, "IT"},
        {none, "", "", "en_GB", {"en"}, "GB"},
        {"pt_BR:fr::de", none, none, "de_DE.UTF-8", {"pt", "fr", "de"}, "DE"},
        // GNU gettext ignores LANGUAGE under the C locale, and so does the preferred list.
        {"fr", none, none, "C.UTF-8", {}, ""},
        {none, none, none, "POSIX", {}, ""},
        {none, none, none, none, {}, ""},
        // Names that are no locale give nothing rather than their text.
        {none, none, none, "../../etc_passwd", {}, ""},
        {none, none, none, "english_US", {}, "US"},
        {none, none, none, "en_U5", {"en"}, ""},
        {none, none, none, "EN_us", {"en"}, "US"},
    };
    for (const Case& c : cases) {
        const kr::test::ScopedEnvironment environment(
            {{"LANGUAGE", c.language}, {"LC_ALL", c.all}, {"LC_MESSAGES", c.messages}, {"LANG", c.lang}});
        const std::string label = c.lang.value_or("(unset)") + " " + c.language.value_or("");
        EXPECT_EQ(os::device::preferredLanguages(), c.languages) << label;
        EXPECT_EQ(os::device::currentCountryCode(), c.country) << label;
    }
}

}  // namespace
