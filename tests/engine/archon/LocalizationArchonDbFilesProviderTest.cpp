/*
 * Checks the localized strings and styles that a mounted package answers, and when a faulty table
 * keeps the package from mounting. A Python script writes the packages once for the suite. Each
 * test then mounts what it needs in the registry of its own fixture object and queries the
 * database, in one place also through the registry. The tables are reached by their symbolic
 * names, which the manifests map to differently named stored files, so the manifest lookup is part
 * of what is tested.
 */
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archon/CocoaDirectoryArchonDb.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/Archon.h"
#include "tests/support/PackageFixtures.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Archon;
using engine::CocoaDirectoryArchonDb;
using Points = std::vector<std::uint32_t>;

// Packages whose localization files are stored under other names than the symbolic ones they are
// opened by; a package lists only the files it has. Repeated numbers are written one record each by protoc;
// "packed" and "mixed" add the packed form by hand (field 2, wire type 2).
const char* kPackages = R"(
import sys
root = sys.argv[1]
def package(name, strings=None, styles=None):
    folder = os.path.join(root, name + '.archondb')
    names = {1: 'localization/lstrings.lstrings', 2: 'texts/strings.bin', 3: 'localization/styles.styles',
             4: 'texts/styles.bin'}
    body = ''
    if strings is not None:
        body += 'assets { path_id: 2 } symbolic_names { name_id: 1 path_id: 2 } '
    if styles is not None:
        body += 'assets { path_id: 4 } symbolic_names { name_id: 3 path_id: 4 }'
    put(folder, 'manifest.db', manifest([('language: "en"', body)], symbols(names)))
    if strings is not None:
        put(folder, 'texts/strings.bin', strings)
    if styles is not None:
        put(folder, 'texts/styles.bin', styles)
def field(number, data):
    return varint(number << 3 | 2) + varint(len(data)) + data
def packed(values):
    return field(2, b''.join(varint(v) for v in values))

STRINGS = (message('LocalizedStrings', 'string_1: "en" '
                   'strings { key: "hello" text: 72 text: 105 } strings { key: "twice" text: 1 } '
                   'strings { key: "twice" text: 2 } strings { key: "empty" } strings { key: "split" text: 72 text: 105 text: 33 }') +
           field(3, message('LocalizedString', 'key: "packed"') + packed([72, 105, 33])) +
           field(3, message('LocalizedString', 'key: "mixed" text: 72') + packed([105, 33])))
STYLES = message('LocalizedStyles', 'string_1: "*" wrap_characters: 32 wrap_characters: 45 '
                 'styles { name: "plain" font: "engine://plain.ttf" } '
                 'styles { name: "full" font: "engine://full.ttf" size: 20.5 bool_4: false prepack_characters: 3 '
                 '         prepack_characters: 1 outline_width: 1.5 prepack_glyphs: true hinting: false } '
                 'styles { name: "unfonted" size: 9 } '
                 'styles { name: "twice" font: "first" } styles { name: "twice" font: "second" }')
package('full', STRINGS, STYLES)
package('styles-only', None, STYLES)
package('strings-only', STRINGS, None)
package('no-wrap', STRINGS, message('LocalizedStyles', 'string_1: "*" styles { name: "plain" font: "f" }'))
package('strings-lack-field', message('LocalizedStrings', 'strings { key: "hello" text: 72 }'), STYLES)
package('strings-garbage', b'\xff\xff\xff', STYLES)
package('style-lacks-name', STRINGS, message('LocalizedStyles', 'string_1: "*" styles { font: "f" }'))
)";

// The folder of packages is shared, but m_archon is new for each test, so "full" can be mounted in
// more than one test. The registry is used without initialize(), and its defaults have to fit the
// packages' one configuration, which has the language "en" and no sub-configuration.
class LocalizationArchonDbFilesProviderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new kr::test::TempDir();
        // runPackageScript supplies what kPackages uses without defining it, such as put(),
        // manifest() and message().
        ASSERT_TRUE(kr::test::runPackageScript(s_dir->path(), kPackages));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // The package mounted in the test's registry, or null when it does not mount.
    std::shared_ptr<CocoaDirectoryArchonDb> mount(const std::string& name) {
        // The database is returned and not just the result of the mount, because the tests query
        // it directly. Its tables can be relied on only after the mount succeeded, hence the null
        // otherwise.
        auto database = CocoaDirectoryArchonDb::create(s_dir->file(name + ".archondb"));
        return m_archon.mount(database) ? database : nullptr;
    }

    // Copies the view into a vector that can be compared. No answer becomes {9999}, a value that
    // none of the strings holds, so a missing key cannot be taken for a key with empty text, which
    // gives {}.
    static Points points(std::optional<std::span<const std::uint32_t>> text) {
        return text ? Points(text->begin(), text->end()) : Points{9999};
    }

    static kr::test::TempDir* s_dir;
    Archon m_archon;
};

kr::test::TempDir* LocalizationArchonDbFilesProviderTest::s_dir = nullptr;

TEST_F(LocalizationArchonDbFilesProviderTest, AnswersStringsByKeyTheLaterOfTwoWinning) {
    const auto database = mount("full");
    ASSERT_TRUE(database);
    EXPECT_EQ(points(database->getLocalizedString("hello")), (Points{72, 105}));
    // The records for "twice" hold 1 and then 2. The later one replaces the earlier; the texts are
    // not joined to {1, 2}.
    EXPECT_EQ(points(database->getLocalizedString("twice")), (Points{2}));
    // A record without any text is still an answer, unlike the key "missing" below.
    EXPECT_EQ(points(database->getLocalizedString("empty")), (Points{}));
    // Packed, one record each, or both: the same code points.
    EXPECT_EQ(points(database->getLocalizedString("split")), (Points{72, 105, 33}));
    EXPECT_EQ(points(database->getLocalizedString("packed")), (Points{72, 105, 33}));
    EXPECT_EQ(points(database->getLocalizedString("mixed")), (Points{72, 105, 33}));
    EXPECT_FALSE(database->getLocalizedString("missing"));
    // The same string must be found by asking the registry, which has only this package mounted.
    EXPECT_EQ(points(m_archon.getLocalizedString("hello")), (Points{72, 105}));

    // The set starts with two entries to show that keys are added to it and nothing is cleared.
    // "elsewhere" survives, and "hello", present on both sides, appears once: 1 + 6 keys.
    std::set<std::string> keys{"elsewhere", "hello"};
    database->getLocalizedStringKeys(keys);
    EXPECT_EQ(keys,
              (std::set<std::string>{"elsewhere", "empty", "hello", "mixed", "packed", "split", "twice"}));
}

// "plain" sets only a name and a font, so every other value checked on it is a default or comes
// from the file as a whole. "full" sets each of those fields to something other than its default,
// which shows that they are read from the record.
TEST_F(LocalizationArchonDbFilesProviderTest, StylesReadTheirDefaultsAndTheFileWideCodePoints) {
    const auto database = mount("full");
    ASSERT_TRUE(database);
    const auto plain = database->getLocalizedStyle("plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->font, "engine://plain.ttf");
    EXPECT_EQ(plain->size, 14.0F);
    EXPECT_TRUE(plain->bool_4);
    EXPECT_TRUE(plain->characters.empty());
    // These two stand in the file's outer message and not in the style, yet they are delivered
    // with the style.
    EXPECT_EQ(Points(plain->wrap_characters.begin(), plain->wrap_characters.end()), (Points{32, 45}));
    EXPECT_FALSE(plain->outline_width);
    EXPECT_FALSE(plain->prepack_glyphs);
    EXPECT_TRUE(plain->hinting);

    const auto full = database->getLocalizedStyle("full");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->font, "engine://full.ttf");
    EXPECT_EQ(full->size, 20.5F);
    EXPECT_FALSE(full->bool_4);
    // The order of the records is kept; 3 stays before 1.
    EXPECT_EQ(Points(full->characters.begin(), full->characters.end()), (Points{3, 1}));
    EXPECT_EQ(full->outline_width, 1.5F);
    EXPECT_TRUE(full->prepack_glyphs);
    EXPECT_FALSE(full->hinting);

    EXPECT_EQ(database->getLocalizedStyle("twice")->font, "second");
    // Listed, but a style without a font answers nothing.
    EXPECT_FALSE(database->getLocalizedStyle("unfonted"));
    EXPECT_FALSE(database->getLocalizedStyle("missing"));
    // The names come from the list of records, not from the styles that can be answered. So
    // "unfonted" is included, and a caller going through the names must expect some to give no
    // style. "twice" is listed once.
    std::set<std::string> names;
    database->getLocalizedStyleNames(names);
    EXPECT_EQ(names, (std::set<std::string>{"full", "plain", "twice", "unfonted"}));

    // A second package in the same registry, with its own tables. A file that names no wrap
    // characters yields an empty list and no built-in set.
    const auto noWrap = mount("no-wrap");
    ASSERT_TRUE(noWrap);
    EXPECT_TRUE(noWrap->getLocalizedStyle("plain")->wrap_characters.empty());
}

// A table that is absent is fine, but one that is present and cannot be read whole fails the
// entire mount. In "style-lacks-name" the strings are good, and the package is refused all the
// same for its style table.
TEST_F(LocalizationArchonDbFilesProviderTest, MissingTablesMountAndBrokenOnesDoNot) {
    const struct {
        const char* package;
        // The last two fields say whether "hello" and "plain" are answered, and matter only when
        // the package mounts.
        bool mounts;
        bool strings;
        bool styles;
    } cases[] = {
        // Without the string table the style table is not looked at.
        {"styles-only", true, false, false},         {"strings-only", true, true, false},
        {"strings-lack-field", false, false, false}, {"strings-garbage", false, false, false},
        {"style-lacks-name", false, false, false},
    };
    for (const auto& c : cases) {
        dbg::PrintCapture capture;
        const auto database = mount(c.package);
        ASSERT_EQ(static_cast<bool>(database), c.mounts) << c.package;
        if (!database) {
            // A refusal is reported by the registry under the name of the package, whichever table
            // caused it.
            EXPECT_TRUE(capture.contains("Archon::mount - Unable to mount '" + std::string(c.package) + "'"));
            continue;
        }
        EXPECT_EQ(database->getLocalizedString("hello").has_value(), c.strings) << c.package;
        EXPECT_EQ(database->getLocalizedStyle("plain").has_value(), c.styles) << c.package;
        std::set<std::string> names;
        database->getLocalizedStyleNames(names);
        // Checks that the list of names agrees with the single lookup: "styles-only" has a style
        // file with names in it, yet none may be listed.
        EXPECT_EQ(names.empty(), !c.styles) << c.package;
    }
}

}  // namespace
