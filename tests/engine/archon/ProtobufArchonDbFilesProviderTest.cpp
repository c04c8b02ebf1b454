/*
 * Tests how a package folder is loaded when it is mounted and how its assets are then opened. The
 * script writes files whose contents identify them, so reading one asset tells which configuration
 * or which copy was chosen. The tests mount the packages in a registry of their own and cover four
 * things in turn: the choice of the configuration, opening loose and packed assets, a security
 * provider that refuses a file, and the bounds of blob entries. Where a mount must fail, the
 * captured messages are compared as well.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archon/CocoaDirectoryArchonDb.h"
#include "engine/archon/ProtobufArchonDbFilesProvider.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/Archon.h"
#include "engine/files/ArchonDbSecurityProvider.h"
#include "engine/files/FileSubsetAdaptor.h"
#include "engine/files/LocalFile.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/PackageFixtures.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Archon;
using engine::CocoaDirectoryArchonDb;
using engine::URI;
using Language = Archon::Language;

// Packages written by Python, each a folder "<name>.archondb" whose files hold their own names.
const char* kPackages = R"(
import sys
root = sys.argv[1]
NAMES = symbols({1: 'which', 2: 'en.txt', 3: 'de.txt', 4: 'zh.txt', 5: 'lq.txt'})
def chooses(n):
    return 'assets { path_id: %d } symbolic_names { name_id: 1 path_id: %d }' % (n, n)
def package(name, configs, strings=NAMES, files=('en.txt', 'de.txt', 'zh.txt', 'lq.txt'), extra=()):
    folder = os.path.join(root, name + '.archondb')
    put(folder, 'manifest.db', manifest(configs, strings))
    for f in files:
        put(folder, f, f)
    for f, data in extra:
        put(folder, f, data)

# The body of a refused configuration is skipped unread: these bytes are no message.
package('languages', [('subconfig: "high-quality" language: "en"', b'\xff\xff not a body'),
                      ('subconfig: "high-quality" language: "de"', chooses(3))])
package('quality', [('subconfig: "low-quality" language: "en"', chooses(5)),
                    ('subconfig: "high-quality" language: "en"', chooses(2))])
package('zh', [('language: "zh"', chooses(4))])
package('first', [('language: "en"', chooses(2)), ('language: "en"', chooses(3))])
package('bodies', [('language: "de" body_file: "de.body"', None), ('language: "en" body_file: "en.body"', None)],
        extra=[('en.body', frame(message('ArchonDb.Config', 'language: "en"')) +
                           frame(message('ArchonDb.ConfigBody', chooses(2))))])
package('none', [])

# Loose and packed assets: b.txt and c.txt are packed, c.txt is no asset of the configuration.
data = b'BBBBcc'
package('mixed', [('language: "en"',
                   'assets { path_id: 1 } assets { path_id: 2 } blobs { path_id: 4 } '
                   'symbolic_names { name_id: 1 path_id: 1 } symbolic_names { name_id: 2 path_id: 2 } '
                   'symbolic_names { name_id: 5 path_id: 2 } symbolic_names { name_id: 6 path_id: 1 }')],
        strings=symbols({1: 'a.txt', 2: 'b.txt', 3: 'c.txt', 4: 'p.blob', 5: 'alias.txt', 6: 'a/long.name'}),
        files=(), extra=[('a.txt', 'A'), ('b.txt', 'loose b, never read'),
                         ('p.blob', blob('entries { name: "b.txt" size: 4 } entries { name: "c.txt" offset: 4 size: 2 }',
                                         data))])

# Blob entries against the end of their file; the second one past it is no asset either.
for name, size in [('exact', 2), ('past', 3)]:
    package(name, [('language: "en"', 'assets { path_id: 1 } blobs { path_id: 2 } symbolic_names { name_id: 1 path_id: 1 }')],
            strings=symbols({1: 'x.txt', 2: 'x.blob'}), files=(),
            extra=[('x.blob', blob('entries { name: "x.txt" size: 1 } entries { name: "other" offset: 1 size: %d }' % size,
                                   b'xyz'))])
package('no-blob', [('language: "en"', 'assets { path_id: 1 } blobs { path_id: 2 }')],
        strings=symbols({1: 'x.txt', 2: 'missing.blob'}), files=())
os.makedirs(os.path.join(root, 'no-manifest.archondb'))
put(os.path.join(root, 'empty-manifest.archondb'), 'manifest.db', b'')
)";

// Only the package folder is shared. There is no registry here, as the tests need several, each
// with its own language, sub-configuration or provider.
class ProtobufArchonDbFilesProviderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new kr::test::TempDir();
        ASSERT_TRUE(kr::test::runPackageScript(s_dir->path(), kPackages));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // Gives a database that is not mounted yet, so a test can still set its configuration or
    // register a provider first. Each call makes a new object.
    static std::shared_ptr<CocoaDirectoryArchonDb> package(const std::string& name) {
        return CocoaDirectoryArchonDb::create(s_dir->file(name + ".archondb"));
    }

    static kr::test::TempDir* s_dir;
};

kr::test::TempDir* ProtobufArchonDbFilesProviderTest::s_dir = nullptr;

// Asks with every stored name and refuses one.
class RecordingProvider : public engine::ArchonDbSecurityProvider {
public:
    explicit RecordingProvider(std::vector<std::string>& asked, std::string refused = {})
        : m_asked(asked), m_refused(std::move(refused)) {}
    // True lets the opening go ahead, false stops it. The file arrives by reference, but this
    // provider leaves it as it is. The name is noted before the decision, so a refused file is
    // recorded too.
    [[nodiscard]] bool validate(const std::string& storedName, std::shared_ptr<engine::File>& file) override {
        EXPECT_TRUE(file);
        m_asked.push_back(storedName);
        return storedName != m_refused;
    }

private:
    // Refers to a vector of the test, because the registry takes ownership of the provider and the
    // test keeps no handle to ask it.
    std::vector<std::string>& m_asked;
    std::string m_refused;
};

// Language and sub-configuration must both match exactly, and the first entry that fits wins.
// "high-quality-4x3" does not fall back to "high-quality", and in "first" two entries fit "en" and
// the one choosing "en.txt" is taken. In "bodies" the absent file of the "de" entry does no harm
// while "en" is wanted.
TEST_F(ProtobufArchonDbFilesProviderTest, ChoosesTheFirstConfigurationOfTheLanguageAndSubConfig) {
    const struct {
        const char* package;
        Language language;
        const char* sub_config;
        // Three outcomes are told apart: no value for a failed mount, a file name for the chosen
        // asset, and an empty text for "none", which mounts without any configuration and so has
        // no asset to open.
        std::optional<std::string> which;  // the asset "which" opens; nothing: the mount fails
        std::optional<CocoaDirectoryArchonDb::Configuration> own = std::nullopt;
    } cases[] = {
        {"languages", Language::German, "high-quality", "de.txt"},
        {"languages", Language::German, "low-quality", std::nullopt},
        // The database's own configuration decides instead of the registry's.
        {"languages", Language::English, "", "de.txt",
         CocoaDirectoryArchonDb::Configuration{Language::German, "high-quality"}},
        {"quality", Language::English, "low-quality", "lq.txt"},
        {"quality", Language::English, "high-quality", "en.txt"},
        {"quality", Language::English, "high-quality-4x3", std::nullopt},
        {"quality", Language::German, "high-quality", std::nullopt},
        // Codes compare exactly: "zh" is not "zh-Hans".
        {"zh", Language::Chinese, "", "zh.txt"},
        {"zh", Language::ChineseSimplified, "", std::nullopt},
        {"zh", Language::Chinese, "high-quality", std::nullopt},
        {"first", Language::English, "", "en.txt"},
        {"bodies", Language::English, "", "en.txt"},
        {"bodies", Language::German, "", std::nullopt},  // its body file is missing
        {"none", Language::German, "low-quality", ""},
    };
    for (const auto& c : cases) {
        const std::string label =
            std::string(c.package) + " " + Archon::languageToString(c.language) + " '" + c.sub_config + "'";
        // A new registry for each case, since the same package is mounted again under other
        // settings.
        Archon archon;
        archon.initialize(c.language, Language::English, Archon::Region::US, c.sub_config);
        const auto database = package(c.package);
        // Has to come before the mount, which is when the configuration is chosen. Most cases pass
        // no value here, and the registry's settings then apply.
        database->setConfiguration(c.own);
        dbg::PrintCapture capture;
        const bool mounted = archon.mount(database);
        EXPECT_EQ(mounted, c.which.has_value()) << label;
        if (!c.which) {
            EXPECT_TRUE(capture.contains("Archon::mount - Unable to mount '" + std::string(c.package) + "'"))
                << label;
            continue;
        }
        // Each of these files contains its own name, so the contents show which configuration was
        // chosen.
        EXPECT_EQ(kr::test::contentsOf(archon.open(URI(c.package, "which"))), *c.which) << label;
    }
}

// Symbolic names and stored names both lead to the same asset. "b.txt" exists twice, as a loose
// file and as a blob entry, and the entry wins: the contents are "BBBB", the first 4 bytes of the
// blob's data, and not the text of the loose file.
TEST_F(ProtobufArchonDbFilesProviderTest, OpensLooseAndPackedAssetsBySymbolicOrStoredName) {
    Archon archon;
    std::vector<std::string> asked;
    // The provider is tied to the database by name and is registered before the mount, so it is in
    // place for every opening.
    archon.registerSecurityProvider("mixed", std::make_unique<RecordingProvider>(asked));
    const auto database = package("mixed");
    ASSERT_TRUE(archon.mount(database));

    const struct {
        const char* uri;
        std::optional<std::string> contents;
        // The provider sees the stored name, whatever name was used to open the file: "alias.txt"
        // is asked as "b.txt". It is null where nothing opens, and the loop moves on before
        // reading it.
        const char* asked;  // the stored name the provider was asked with
        // Packed assets come as a window of the blob file and loose ones as a local file. Both
        // types are tested below, so that exactly one of them must apply.
        bool window;        // a window of the blob file
    } cases[] = {
        {"mixed://a.txt", "A", "a.txt", false},
        {"mixed://a/long.name", "A", "a.txt", false},
        {"?://a/long.name", "A", "a.txt", false},
        {"mixed://alias.txt", "BBBB", "b.txt", true},
        {"?*://b.txt", "BBBB", "b.txt", true},
        {"?://b.txt", "BBBB", "b.txt", true},
        // Packed, but no asset of the configuration; and a stored name is no symbolic one.
        {"mixed://c.txt", std::nullopt, nullptr, false},
        {"?://alias.txt-not", std::nullopt, nullptr, false},
        {"?*://alias.txt", std::nullopt, nullptr, false},
    };
    for (const auto& c : cases) {
        // Also drops any names the provider may have been asked with during the mount.
        asked.clear();
        const auto file = archon.open(URI(c.uri));
        ASSERT_EQ(static_cast<bool>(file), c.contents.has_value()) << c.uri;
        if (!file) {
            // An unknown name is turned down before the provider is reached, as there is no file
            // to show it.
            EXPECT_TRUE(asked.empty()) << c.uri;
            continue;
        }
        EXPECT_EQ(kr::test::contentsOf(file), *c.contents) << c.uri;
        // One opening asks the provider exactly once.
        EXPECT_EQ(asked, std::vector<std::string>{c.asked}) << c.uri;
        EXPECT_EQ(dynamic_cast<const engine::FileSubsetAdaptor*>(file.get()) != nullptr, c.window) << c.uri;
        EXPECT_EQ(dynamic_cast<const engine::LocalFileImpl*>(file.get()) != nullptr, !c.window) << c.uri;
        // For a packed asset this is the size of the entry, 4 for "b.txt", and not that of the
        // whole blob file.
        EXPECT_EQ(file->getSize(), static_cast<std::int32_t>(c.contents->size())) << c.uri;
    }
}

// The refusal goes by stored name, so refusing "b.txt" closes both symbolic names that lead to it,
// "alias.txt" and "b.txt". "a.txt" is not affected.
TEST_F(ProtobufArchonDbFilesProviderTest, RefusedFilesOpenNothingAndAreNotListed) {
    Archon archon;
    std::vector<std::string> asked;
    archon.registerSecurityProvider("mixed", std::make_unique<RecordingProvider>(asked, "b.txt"));
    ASSERT_TRUE(archon.mount(package("mixed")));
    EXPECT_FALSE(archon.open(URI("mixed", "alias.txt")));
    EXPECT_FALSE(archon.open(URI("mixed", "b.txt")));
    EXPECT_EQ(kr::test::contentsOf(archon.open(URI("mixed", "a.txt"))), "A");

    // Sorted before the comparison, so the tests do not depend on the order in which files are
    // found.
    const auto listed = [&](const std::string& pattern) {
        std::vector<std::shared_ptr<engine::File>> files;
        archon.findURIs("mixed", pattern, files);
        std::vector<std::string> uris;
        for (const auto& file : files) {
            uris.push_back(file->getURI().getURI());
        }
        std::sort(uris.begin(), uris.end());
        return uris;
    };
    // A search inside each symbolic name; stored names without one ("c.txt") are never listed.
    EXPECT_EQ(listed("txt"), (std::vector<std::string>{"mixed://a.txt"}));
    // "alias.txt" contains the letter too but is missing from the result, because its file is
    // refused.
    EXPECT_EQ(listed("a"), (std::vector<std::string>{"mixed://a.txt", "mixed://a/long.name"}));
    EXPECT_EQ(listed("a$"), (std::vector<std::string>{}));
    EXPECT_EQ(listed("^a/"), (std::vector<std::string>{"mixed://a/long.name"}));
}

// The data of "x.blob" is 3 bytes long. In "exact" the entry "other" starts at 1 with size 2 and
// ends at 3, which is still allowed. In "past" its size is 3, so it would end at 4, and the whole
// package is refused. A missing blob file is reported as one that is too short.
TEST_F(ProtobufArchonDbFilesProviderTest, EveryBlobEntryMustEndWithinItsFile) {
    const struct {
        const char* package;
        bool mounts;
        // Only the beginning of the expected message; what follows, such as the byte positions, is
        // not compared.
        const char* reason;
    } cases[] = {
        {"exact", true, ""},
        // Refused although "other" is no asset of the configuration.
        {"past", false,
         "ArchonBlobIndex::read - WARNING - blob file 'x.blob' refused: the entry 'other' ends at byte"},
        {"no-blob", false,
         "ArchonBlobIndex::read - WARNING - blob file 'missing.blob' refused: it is shorter than its"},
        {"no-manifest", false,
         "ProtobufArchonDbFilesProvider::load - WARNING - 'no-manifest' has no readable manifest.db"},
        {"empty-manifest", false,
         "ProtobufArchonDbFilesProvider::load - WARNING - 'empty-manifest' has no readable manifest.db"},
    };
    for (const auto& c : cases) {
        Archon archon;
        dbg::PrintCapture capture;
        EXPECT_EQ(archon.mount(package(c.package)), c.mounts) << c.package;
        if (c.mounts) {
            // The entry "x.txt" covers the first byte of the data, so one letter is read and not
            // "xyz".
            EXPECT_EQ(kr::test::contentsOf(archon.open(URI(c.package, "x.txt"))), "x");
            continue;
        }
        const auto messages = capture.messages();
        // A search backwards from position 0 can match only at the start, so this asks whether a
        // message begins with the reason.
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                                [&](const std::string& m) { return m.rfind(c.reason, 0) == 0; }))
            << c.package << ": " << testing::PrintToString(messages);
        // A refusal leaves two messages, the cause from the part that found it and this one from
        // the registry.
        EXPECT_TRUE(capture.contains("Archon::mount - Unable to mount '" + std::string(c.package) + "'"));
    }
}

}  // namespace
