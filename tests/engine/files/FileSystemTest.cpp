#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/FileSystem.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace {

using engine::FileSystem;
using engine::URI;

TEST(FileSystem, OpensAndListsThroughTheAssetDatabase) {
    kr::test::TempDir dir;
    dir.write("scripts/main.lua", "print('hi')");
    dir.write("scripts/util.lua", "return {}");
    dir.write("readme.txt", "text");
    const std::string name = "fs-test";
    ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder(name, dir.path()));

    const auto file = FileSystem::instance().open(URI(name + "://scripts/main.lua"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getURI().getURI(), name + "://scripts/main.lua");
    std::string text;
    file->readAll(text);
    EXPECT_EQ(text, "print('hi')");
    EXPECT_FALSE(FileSystem::instance().open(URI(name + "://scripts/none.lua")));
    EXPECT_FALSE(FileSystem::instance().open(URI("not a uri")));

    // The output is emptied first, even when the pattern does not compile.
    std::vector<std::shared_ptr<engine::File>> found{file};
    FileSystem::instance().findURIs(found, name, "^scripts/.*\\.lua$");
    ASSERT_EQ(found.size(), 2U);
    for (const auto& each : found) {
        EXPECT_EQ(each->getURI().getExtension(), "lua");
        EXPECT_EQ(each->getURI().scheme(), name);
    }
    dbg::PrintCapture capture;
    FileSystem::instance().findURIs(found, name, "[");
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(capture.contains("Archon::findURIs - error compiling regex: '['"));
}

}  // namespace
