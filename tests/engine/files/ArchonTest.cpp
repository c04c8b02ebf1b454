#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/Archon.h"
#include "engine/files/LocalFile.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Archon;
using engine::URI;
using kr::test::FolderArchonDb;

// The registry lives for the whole process, so every test mounts databases of its own names.
std::string unique(const std::string& name) {
    return name + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::string contents(const std::shared_ptr<engine::File>& file) {
    std::string text;
    if (file) {
        file->readAll(text);
    }
    return text;
}

TEST(Archon, MountReportsEachOutcome) {
    kr::test::TempDir dir;
    dbg::PrintCapture capture;
    EXPECT_FALSE(Archon::instance().mount(nullptr));
    EXPECT_TRUE(capture.contains("NULL pointer passed into Archon::mount"));

    const std::string name = unique("db");
    const auto database = std::make_shared<FolderArchonDb>(name, dir.path());
    EXPECT_EQ(database->archon(), nullptr);
    ASSERT_TRUE(Archon::instance().mount(database));
    EXPECT_EQ(database->archon(), &Archon::instance());
    EXPECT_TRUE(capture.contains("Archon::mount - Succesfully mounted '" + name + "'"));

    EXPECT_FALSE(Archon::instance().mount(database));
    EXPECT_TRUE(capture.contains("Archon::mount - WARNING - Trying to load Archon DB '" + name + "' twice"));

    const auto missing = std::make_shared<FolderArchonDb>(unique("missing"), dir.file("nowhere"));
    EXPECT_FALSE(Archon::instance().mount(missing));
    EXPECT_EQ(missing->archon(), nullptr);
    EXPECT_TRUE(capture.contains("Archon::mount - Unable to mount '" + unique("missing") + "'"));
}

TEST(Archon, SchemeNamesTheDatabaseAndTheNewestOfANameWins) {
    kr::test::TempDir older;
    kr::test::TempDir newer;
    older.write("a/b.txt", "older");
    older.write("only-old.txt", "old only");
    newer.write("a/b.txt", "newer");
    const std::string name = unique("db");
    ASSERT_TRUE(FolderArchonDb::mountFolder(name, older.path()));
    EXPECT_EQ(contents(Archon::instance().open(URI(name, "a/b.txt"))), "older");
    ASSERT_TRUE(FolderArchonDb::mountFolder(name, newer.path()));

    const auto file = Archon::instance().open(URI(name, "a/b.txt"));
    EXPECT_EQ(contents(file), "newer");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getURI(), URI(name, "a/b.txt"));
    EXPECT_NE(engine::LocalFileImpl::exact_cast(file.get()), nullptr);
    EXPECT_FALSE(Archon::instance().open(URI(name, "only-old.txt")));
    EXPECT_FALSE(Archon::instance().open(URI(name, "absent.txt")));
    EXPECT_FALSE(Archon::instance().open(URI(unique("unmounted"), "a/b.txt")));
    // "?" still reaches the older database under the name.
    EXPECT_EQ(contents(Archon::instance().open(URI("?", "only-old.txt"))), "old only");
}

TEST(Archon, WildcardSchemesAskEveryDatabaseNewestFirst) {
    kr::test::TempDir first;
    kr::test::TempDir second;
    const std::string shared = unique("shared") + ".txt";
    const std::string stored = unique("stored") + ".txt";
    const std::string symbol = unique("symbol");
    first.write(shared, "first");
    second.write(shared, "second");
    second.write(stored, "stored bytes");
    ASSERT_TRUE(FolderArchonDb::mountFolder(unique("first"), first.path()));
    // Only symbolic names open by "?"; only stored names by "?*".
    const auto bySymbol = std::make_shared<FolderArchonDb>(unique("second"), second.path(), false);
    bySymbol->addSymbolicName(symbol, stored);
    bySymbol->addSymbolicName(shared, shared);
    ASSERT_TRUE(Archon::instance().mount(bySymbol));

    const auto file = Archon::instance().open(URI("?", shared));
    EXPECT_EQ(contents(file), "second");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getURI(), URI(unique("second"), shared));  // the database that answered

    EXPECT_EQ(contents(Archon::instance().open(URI("?", symbol))), "stored bytes");
    EXPECT_FALSE(Archon::instance().open(URI("?", stored)));
    EXPECT_EQ(contents(Archon::instance().open(URI("?*", stored))), "stored bytes");
    EXPECT_FALSE(Archon::instance().open(URI("?*", symbol)));
    // A named database tries the symbolic name first, then the stored one.
    EXPECT_EQ(contents(Archon::instance().open(URI(unique("second"), symbol))), "stored bytes");
    EXPECT_EQ(contents(Archon::instance().open(URI(unique("second"), stored))), "stored bytes");
}

TEST(Archon, NamesOutsideTheDatabasesFolderOpenNothing) {
    kr::test::TempDir dir;
    dir.write("secret.txt", "secret");
    dir.write("root/inside.txt", "inside");
    const std::string name = unique("db");
    const auto database = FolderArchonDb::mountFolder(name, dir.file("root"));
    ASSERT_TRUE(database);
    database->addSymbolicName("alias", "../secret.txt");
    EXPECT_EQ(contents(Archon::instance().open(URI(name, "inside.txt"))), "inside");
    EXPECT_EQ(contents(Archon::instance().open(URI(name, "./inside.txt"))), "inside");
    for (const std::string& path : std::vector<std::string>{"../secret.txt", "inside/../../secret.txt",
                                                            dir.file("secret.txt"), "alias"}) {
        EXPECT_FALSE(Archon::instance().open(URI(name, path))) << path;
        EXPECT_FALSE(Archon::instance().open(URI("?", path))) << path;
        EXPECT_FALSE(Archon::instance().open(URI("?*", path))) << path;
    }
}

std::vector<std::string> uris(const std::vector<std::shared_ptr<engine::File>>& files) {
    std::vector<std::string> out;
    for (const auto& file : files) {
        out.push_back(file->getURI().getURI());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Archon, FindURIsSearchesInsideSymbolicNames) {
    kr::test::TempDir older;
    kr::test::TempDir newer;
    const std::string tag = unique("find");
    older.write(tag + "/a.png", "old a");
    older.write(tag + "/c.png", "old c");
    newer.write(tag + "/a.png", "new a");
    newer.write(tag + "/b.png", "new b");
    newer.write(tag + "/b.png.txt", "text");
    const std::string oldName = unique("old");
    const std::string newName = unique("new");
    ASSERT_TRUE(FolderArchonDb::mountFolder(oldName, older.path()));
    ASSERT_TRUE(FolderArchonDb::mountFolder(newName, newer.path()));

    std::vector<std::shared_ptr<engine::File>> found;
    Archon::instance().findURIs(newName, "\\.png$", found);
    EXPECT_EQ(uris(found),
              (std::vector<std::string>{newName + "://" + tag + "/a.png", newName + "://" + tag + "/b.png"}));

    // Appends; a name the newer database supplied is not replaced by an older one.
    Archon::instance().findURIs("?", tag + "/[ac]\\.png", found);
    EXPECT_EQ(uris(found),
              (std::vector<std::string>{newName + "://" + tag + "/a.png", newName + "://" + tag + "/a.png",
                                        newName + "://" + tag + "/b.png", oldName + "://" + tag + "/c.png"}));
    found.clear();
    Archon::instance().findURIs("?", tag + "/a", found);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(contents(found[0]), "new a");

    found.clear();
    Archon::instance().findURIs(unique("unmounted"), ".*", found);
    EXPECT_TRUE(found.empty());

    dbg::PrintCapture capture;
    Archon::instance().findURIs(newName, ".*", found);
    const std::size_t before = found.size();
    EXPECT_EQ(before, 3U);
    Archon::instance().findURIs(newName, "(unbalanced", found);
    EXPECT_EQ(found.size(), before);
    EXPECT_TRUE(capture.contains("Archon::findURIs - error compiling regex: '(unbalanced'"));
}

}  // namespace
