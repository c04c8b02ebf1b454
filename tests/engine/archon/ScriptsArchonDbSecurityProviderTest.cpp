/*
 * Runs small script packages through a provider that lets a file out only when its name is in a
 * digest table and its bytes match the MD5 listed there. The fixture writes sources, packs them,
 * registers the provider and mounts the result, so tests can open files through the archive or
 * call validate directly. Some tests rewrite a packed file after mounting to see when the check
 * happens. The last test leaves the fixture aside and compares the built-in table with sums taken
 * from the real script folders.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archon/CocoaDirectoryArchonDb.h"
#include "engine/archon/ScriptsArchonDbSecurityProvider.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/Archon.h"
#include "engine/files/VerifiedFile.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/PackageFixtures.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"
#include "tools/archondb/PackageDescription.h"
#include "tools/archondb/PackageWriter.h"

namespace {

using engine::Archon;
using engine::CocoaDirectoryArchonDb;
using engine::URI;
using engine::detail::ScriptsArchonDbSecurityProvider;
using Entry = ScriptsArchonDbSecurityProvider::Entry;

// Python's MD5 of the text.
engine::MD5::Digest md5(const std::string& text) {
    // The text travels as hex, so quotes or line breaks in a script cannot end the Python literal
    // early. Empty text works too and gives the digest of zero bytes.
    const std::string bytes = kr::test::fromHex(
        kr::test::runPython("import hashlib\nprint(hashlib.md5(bytes.fromhex('" +
                            kr::test::toHex(text.data(), text.size()) + "')).hexdigest())\n"));
    engine::MD5::Digest digest{};
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(digest.size()), digest.begin());
    return digest;
}

// A package "guarded" of two scripts, a loose one and one in a blob, and a file the table lacks,
// mounted with a provider over a table made from Python's digests of the sources.
class ScriptsArchonDbSecurityProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("src/main.lua", "return 1");
        m_dir.write("src/lib/util.lua", "return { answer = 42 }");
        m_dir.write("src/notes.txt", "not listed");
        kr::tools::PackageDescription description;
        description.name = "guarded";
        // Only paths under lib/ match, so main.lua stays a plain file in guarded.archondb, where
        // the tests can overwrite it.
        description.blobs = {{"scripts.blob", "^lib/"}};
        std::string error;
        // A fatal failure here ends SetUp and keeps the test body from running on a package that
        // was not written.
        ASSERT_TRUE(kr::tools::PackageWriter::write(description, m_dir.file("src"), m_dir.path(), error))
            << error;
        // Entries must stand in name order, "lib/util.lua" before "main.lua", or the provider
        // refuses every file.
        m_table = {{"lib/util.lua", md5("return { answer = 42 }")}, {"main.lua", md5("return 1")}};
        m_archon.registerSecurityProvider("guarded",
                                          std::make_unique<ScriptsArchonDbSecurityProvider>(m_table));
        ASSERT_TRUE(m_archon.mount(CocoaDirectoryArchonDb::createIn(m_dir.path(), "guarded")));
    }

    // Names are sorted before they are returned, so the expectations do not depend on the order in
    // which findURIs reports files.
    std::vector<std::string> listed() const {
        std::vector<std::shared_ptr<engine::File>> files;
        m_archon.findURIs("guarded", ".", files);
        std::vector<std::string> names;
        for (const auto& file : files) {
            names.push_back(file->getURI().path());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, so the archive goes first, while the table and the
    // folder it was set up from still exist.
    kr::test::TempDir m_dir;
    std::vector<Entry> m_table;
    Archon m_archon;
};

TEST_F(ScriptsArchonDbSecurityProviderTest, HandsOutListedFilesAsTheBytesItChecked) {
    // The package also holds notes.txt, so its absence here shows that listing applies the table
    // just as opening does.
    EXPECT_EQ(listed(), (std::vector<std::string>{"lib/util.lua", "main.lua"}));
    const auto main = m_archon.open(URI("guarded", "main.lua"));
    ASSERT_TRUE(main);
    EXPECT_TRUE(dynamic_cast<const engine::VerifiedFile*>(main.get()));
    EXPECT_EQ(main->getURI(), URI("guarded", "main.lua"));
    // What was checked is what is read, whatever the storage holds by then.
    m_dir.write("guarded.archondb/main.lua", "os.exit()");
    EXPECT_EQ(kr::test::contentsOf(main), "return 1");
    std::string window(4, '\0');
    EXPECT_EQ(main->read(2, window.data(), 100), 6);
    // The content is eight bytes long, so offset 8 is its end and gives 0, as a negative offset
    // does.
    EXPECT_EQ(main->read(8, window.data(), 1), 0);
    EXPECT_EQ(main->read(-1, window.data(), 1), 0);
    // The script packed in the blob must come back whole as well, here requested with "?*" in
    // place of the package name.
    EXPECT_EQ(kr::test::contentsOf(m_archon.open(URI("?*", "lib/util.lua"))), "return { answer = 42 }");
}

TEST_F(ScriptsArchonDbSecurityProviderTest, RefusesAChangedByteAndWhatTheTableDoesNotList) {
    // The new text is as long as the old one, so a comparison of sizes would miss it and only the
    // digest tells them apart.
    m_dir.write("guarded.archondb/main.lua", "return 2");
    dbg::PrintCapture capture;
    EXPECT_FALSE(m_archon.open(URI("guarded", "main.lua")));
    EXPECT_TRUE(
        capture.contains("ScriptsArchonDbSecurityProvider::validate - WARNING - 'main.lua' does not match "
                         "its digest"));
    EXPECT_FALSE(m_archon.open(URI("guarded", "notes.txt")));
    EXPECT_TRUE(capture.contains(
        "ScriptsArchonDbSecurityProvider::validate - WARNING - 'notes.txt' is not in the digest table"));
    // One bad file does not spoil the package: the changed and the unlisted file drop out, and the
    // intact one stays.
    EXPECT_EQ(listed(), (std::vector<std::string>{"lib/util.lua"}));

    // Exact names: another case is another name.
    std::shared_ptr<engine::File> file =
        std::make_shared<engine::VerifiedFile>(URI(), std::vector<std::uint8_t>{});
    // A provider of its own, called without the archive, lets the test pair any name with any
    // content.
    ScriptsArchonDbSecurityProvider provider(m_table);
    EXPECT_FALSE(provider.validate("MAIN.lua", file));
    // A listed file that reads as nothing passes only with the digest of nothing.
    EXPECT_FALSE(provider.validate("main.lua", file));
    const std::vector<Entry> empty = {{"main.lua", md5("")}};
    EXPECT_TRUE(ScriptsArchonDbSecurityProvider(empty).validate("main.lua", file));
}

TEST_F(ScriptsArchonDbSecurityProviderTest, ATableOutOfOrderRefusesEverything) {
    // Both digests are right and only the order is wrong, with "main.lua" now ahead of
    // "lib/util.lua".
    const std::vector<Entry> unsorted = {m_table[1], m_table[0]};
    dbg::PrintCapture capture;
    ScriptsArchonDbSecurityProvider provider(unsorted);
    // The complaint comes from the constructor, before any file is validated.
    EXPECT_TRUE(capture.contains("the digest table is not in name order; every file is refused"));
    // This file comes through the fixture's provider, whose table is sorted, so its bytes do match
    // the entry and the refusal below can only come from the order.
    std::shared_ptr<engine::File> file = m_archon.open(URI("guarded", "main.lua"));
    EXPECT_FALSE(provider.validate("main.lua", file));
}

// The table the engine is built with lists every file of the demo's and the game's script packages
// with md5sum's digest of its source, and every registry that initializes guards "scripts" with it.
TEST(ScriptsArchonDbSecurityProvider, TheShippedTableListsTheBuiltScriptsPackage) {
    std::map<std::string, std::string> expected;
    // Both folders feed one table, each with paths relative to its own root. If the same relative
    // path occurred in both, insert would keep the sum from the first.
    for (const std::string sources : {KR_DEMO_SOURCE_DIR "/scripts", KR_GAME_SCRIPTS_DIR}) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
            if (entry.is_regular_file()) {
                // The generic form uses forward slashes on every platform, as the names in the
                // table do.
                files.push_back(std::filesystem::relative(entry.path(), sources).generic_string());
            }
        }
        const auto sums = kr::test::md5sums(sources, files);
        // A file that got no sum would otherwise surface only as a puzzling difference between the
        // maps below.
        ASSERT_EQ(sums.size(), files.size());
        ASSERT_FALSE(files.empty()) << sources;
        expected.insert(sums.begin(), sums.end());
    }

    std::map<std::string, std::string> shipped;
    for (const Entry& entry : ScriptsArchonDbSecurityProvider::shippedTable()) {
        shipped[entry.name] = kr::test::toHex(entry.digest.data(), entry.digest.size());
    }
    EXPECT_FALSE(shipped.empty());
    // Equality works in both directions: a new script without an entry, an entry whose script is
    // gone and an edited source each fail here. Changing a script therefore means updating the
    // table too.
    EXPECT_EQ(shipped, expected);

    Archon archon;
    archon.initialize(Archon::Language::English, Archon::Language::English, Archon::Region::US, "");
    // The cast is done on a pointer because a provider of another type then gives null and a plain
    // test failure, where a reference cast would throw.
    EXPECT_NE(dynamic_cast<ScriptsArchonDbSecurityProvider*>(&archon.getSecurityProvider("scripts")),
              nullptr);
}

}  // namespace
