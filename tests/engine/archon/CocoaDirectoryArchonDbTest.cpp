/*
 * Exercises a package that is a folder on disk, from its name and class record up to reading whole
 * files through the Archon registry. The first tests need little or no manifest and look at
 * naming, mounting by name from the bundle folder, and which stored paths openPath accepts. The
 * last one runs the full path: it generates sources, packs them with PackageWriter, mounts the
 * result for two sub-configurations and compares digests. Each test builds its files in a
 * temporary folder of its own before it creates a database over them.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archon/CocoaDirectoryArchonDb.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/Archon.h"
#include "engine/files/LocalFile.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/PackageFixtures.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tools/archondb/PackageDescription.h"
#include "tools/archondb/PackageWriter.h"

namespace {

using engine::Archon;
using engine::CocoaDirectoryArchonDb;
using engine::URI;
using Language = Archon::Language;

// The name is the last path component without its extension, and a trailing slash makes no
// difference. A second argument replaces it: "relative/scripts.archondb" with "other" is named
// "other".
TEST(CocoaDirectoryArchonDb, IsNamedAfterItsFolderAndRecordsItsClasses) {
    EXPECT_EQ(CocoaDirectoryArchonDb::create("/bundle/assets.archondb")->getName(), "assets");
    EXPECT_EQ(CocoaDirectoryArchonDb::create("/bundle/engine.archondb/")->getName(), "engine");
    EXPECT_EQ(CocoaDirectoryArchonDb::create("relative/scripts.archondb", "other")->getName(), "other");
    // The records form a chain through m_base, from the class itself to its base and on to
    // engine::ArchonDb. The names are C strings, so they are compared by content and not by
    // pointer.
    const auto& record = CocoaDirectoryArchonDb::staticClassInfo();
    EXPECT_STREQ(record.m_name, "engine::CocoaDirectoryArchonDb");
    EXPECT_STREQ(record.m_base->m_name, "engine::ComponentizedLocalArchonDb");
    EXPECT_STREQ(record.m_base->m_base->m_name, "engine::ArchonDb");
}

TEST(CocoaDirectoryArchonDb, MountsByNameFromTheBundleFolder) {
    kr::test::TempDir bundle;
    // The length is passed because the last byte is zero; without it the string would end after
    // two bytes.
    bundle.write("assets.archondb/manifest.db",
                 std::string("\x02\x20\x00", 3));  // a head with no configuration
    bundle.write("plain.archondb", "a file, not a package");
    // The bundle folder is taken from this variable, so it is set before the factory is installed
    // and stays set for every mount below.
    const kr::test::ScopedEnvironment environment({{"KR_BUNDLE_DIR", bundle.path()}});
    Archon archon;
    CocoaDirectoryArchonDb::installEmbeddedFactory(archon);

    // The extension ".archon" is dropped from the requested name, and the folder looked for is
    // "assets.archondb".
    const auto assets = archon.mount("assets.archon");
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->getName(), "assets");
    EXPECT_TRUE(dynamic_cast<const CocoaDirectoryArchonDb*>(assets.get()));
    // A second mount under the plain name gives back the same object, not another database over
    // the same folder.
    EXPECT_EQ(archon.mount("assets"), assets);
    // openPath works on stored names and does not consult the manifest, which lists nothing here.
    EXPECT_EQ(kr::test::contentsOf(assets->openPath(URI(), "manifest.db")), std::string("\x02\x20\x00", 3));

    // A regular file in the place of the folder gets the same answer as no entry at all.
    for (const std::string name : {"missing", "plain"}) {
        dbg::PrintCapture capture;
        EXPECT_FALSE(archon.mount(name));
        EXPECT_TRUE(capture.contains("Archon::platformCreateEmbeddedArchonDb: '" +
                                     bundle.file(name + ".archondb") +
                                     "' does not exist in the application bundle"))
            << testing::PrintToString(capture.messages());
    }
    // These names are turned down for their form, with a different message from the one for a
    // package that is absent. "../assets" and "sub/assets" would otherwise lead to folders other
    // than a direct child of the bundle.
    for (const std::string name : {"../assets", "sub/assets", "."}) {
        dbg::PrintCapture capture;
        EXPECT_FALSE(archon.mount(name));
        EXPECT_TRUE(capture.contains("Archon::platformCreateEmbeddedArchonDb - WARNING - '" + name +
                                     "' cannot name a package"));
    }
}

TEST(CocoaDirectoryArchonDb, OpensStoredFilesInsideItsFolderOnly) {
    kr::test::TempDir dir;
    dir.write("outside.txt", "outside");
    dir.write("db.archondb/dir/inside.txt", "inside");
    // "up" leads out of the package although the path "up/outside.txt" contains no "..", so a
    // check of the text alone would let it pass.
    std::filesystem::create_symlink(dir.path(), dir.file("db.archondb/up"));
    // The target is relative to the folder of the link and stays inside the package. Links as such
    // are therefore allowed; what counts is where they end.
    std::filesystem::create_symlink("dir/inside.txt", dir.file("db.archondb/link.txt"));
    const auto database = CocoaDirectoryArchonDb::create(dir.file("db.archondb"));

    // Nothing is read when the file is handed out, so a missing file reads as empty.
    const auto manifest = database->openPath(URI("db", "m"), "manifest.db");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->getURI(), URI("db", "m"));
    // The database hands out a plain local file for a path that was never written here.
    EXPECT_EQ(dynamic_cast<const engine::LocalFileImpl*>(manifest.get())->getLocalPath(),
              dir.file("db.archondb/manifest.db"));
    EXPECT_EQ(manifest->getSize(), 0);
    EXPECT_EQ(kr::test::contentsOf(manifest), "");
    EXPECT_EQ(kr::test::contentsOf(database->openPath(URI(), "dir/inside.txt")), "inside");
    EXPECT_EQ(kr::test::contentsOf(database->openPath(URI(), "link.txt")), "inside");

    for (const std::string name :
         {"../outside.txt", "dir/../../outside.txt", "/etc/passwd", "up/outside.txt", ""}) {
        dbg::PrintCapture capture;
        EXPECT_FALSE(database->openPath(URI(), name)) << name;
        EXPECT_TRUE(capture.contains("CocoaDirectoryArchonDb::openPath - WARNING - '" + name +
                                     "' could leave the package 'db'"));
    }
    // A folder inside the package is not a file, so nothing is handed out for it.
    EXPECT_FALSE(database->openPath(URI(), "dir"));
}

// Sources with a variant, a blob, separate body files and a string table, packed by the package
// writer: every file opened through the registry, by symbolic or stored name, loose or from the blob,
// has the digest of its source.
TEST(CocoaDirectoryArchonDb, APackageOfTheWriterOpensItsSourcesByteForByte) {
    kr::test::TempDir dir;
    std::map<std::string, std::string> sources;
    // Twelve files of 97 * i + 3 bytes, from 3 up to 1070. The pattern runs through all byte
    // values in the longer ones, so zero bytes and bytes above 127 are covered.
    for (int i = 0; i < 12; ++i) {
        std::string data;
        for (int k = 0; k < 97 * i + 3; ++k) {
            data.push_back(static_cast<char>((k * 131 + i * 17) & 0xFF));
        }
        // The index decides folder and extension: 0 gives "images/0.png", 1 gives
        // "data/deep/1.bin" and 2 gives "2.png". The even ones end in ".png" and match the blob
        // pattern below, the odd ones stay loose.
        const std::string name = (i % 3 == 0   ? "images/"
                                  : i % 3 == 1 ? "data/deep/"
                                               : "") +
                                 std::to_string(i) + (i % 2 == 0 ? ".png" : ".bin");
        sources[name] = data;
        dir.write("src/" + name, data);
    }
    dir.write("src/hq/images/0.png", "the high-quality image");
    dir.write("src/strings.json", R"({"hello": "Hallo"})");
    kr::tools::PackageDescription description;
    description.name = "packed";
    description.subconfigs = {"lq", "hq"};
    description.languages = {"en", "de"};
    description.variants = {{"hq", {"hq"}, {}}};
    description.blobs = {{"images.blob", "\\.png$"}};
    description.body_files = true;
    description.strings = {{"de", "strings.json"}};
    std::string error;
    ASSERT_TRUE(kr::tools::PackageWriter::write(description, dir.file("src"), dir.file("bundle"), error))
        << error;

    // Each sub-configuration is paired with the source that must stand behind the symbolic name
    // "images/0.png".
    for (const auto& [subConfig, variantOfImage] : std::vector<std::pair<std::string, std::string>>{
             {"lq", "images/0.png"}, {"hq", "hq/images/0.png"}}) {
        Archon archon;
        // The language and sub-configuration are set before the mount, because mounting is what
        // chooses the configuration.
        archon.initialize(Language::German, Language::English, Archon::Region::DE, subConfig);
        const auto database = CocoaDirectoryArchonDb::createIn(dir.file("bundle"), "packed");
        ASSERT_TRUE(archon.mount(database)) << subConfig;

        std::vector<std::shared_ptr<engine::File>> files;
        archon.findURIs("packed", "\\.(png|bin)$", files);
        // Twelve for both runs: the "hq" image takes the place of the plain one and is not listed
        // beside it.
        ASSERT_EQ(files.size(), sources.size()) << subConfig;
        std::vector<std::string> sourceNames;
        std::vector<std::string> copies;
        for (const auto& file : files) {
            const std::string& symbolic = file->getURI().path();
            const std::string source = symbolic == "images/0.png" ? variantOfImage : symbolic;
            // Two names are added for each file, so the copies are numbered 0, 2, 4 and so on.
            const std::string copy = "read/" + std::to_string(copies.size());
            dir.write(subConfig + "/" + copy, kr::test::contentsOf(file));
            dir.write(subConfig + "/" + copy + ".by-stored-name",
                      kr::test::contentsOf(archon.open(URI("?*", source))));
            sourceNames.push_back(source);
            copies.push_back(copy);
            copies.push_back(copy + ".by-stored-name");
        }
        // Both maps are keyed by the names passed in. File i has its copy by symbolic name at 2 *
        // i and its copy by stored name at 2 * i + 1.
        const auto expected = kr::test::md5sums(dir.file("src"), sourceNames);
        const auto read = kr::test::md5sums(dir.file(subConfig), copies);
        for (std::size_t i = 0; i < sourceNames.size(); ++i) {
            EXPECT_EQ(read.at(copies[2 * i]), expected.at(sourceNames[i]))
                << subConfig << " " << sourceNames[i];
            EXPECT_EQ(read.at(copies[2 * i + 1]), expected.at(sourceNames[i]))
                << subConfig << " " << sourceNames[i];
        }
        const auto hello = archon.getLocalizedString("hello");
        ASSERT_TRUE(hello);
        EXPECT_EQ(std::vector<std::uint32_t>(hello->begin(), hello->end()),
                  (std::vector<std::uint32_t>{'H', 'a', 'l', 'l', 'o'}));
    }
}

}  // namespace
