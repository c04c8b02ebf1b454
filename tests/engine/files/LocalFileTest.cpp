#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/files/LocalFile.h"
#include "tests/support/TempDir.h"

namespace {

using engine::LocalFileImpl;
using engine::URI;

std::string readString(engine::File& file, std::int32_t offset, std::int32_t count) {
    std::string buffer(static_cast<std::size_t>(count > 0 ? count : 1), '\0');
    const std::int32_t n = file.read(offset, buffer.data(), count);
    return buffer.substr(0, static_cast<std::size_t>(n < 0 ? 0 : n));
}

TEST(LocalFile, ReadsRangesAndWholeFiles) {
    kr::test::TempDir dir;
    const std::string content = std::string(
        "01234\0\xff"
        "789",
        10);
    const std::string path = dir.write("f.bin", content);
    LocalFileImpl file(URI("x://f.bin"), path);
    EXPECT_EQ(file.getURI(), URI("x://f.bin"));
    EXPECT_EQ(file.getLocalPath(), path);

    EXPECT_EQ(readString(file, 0, 4), "0123");
    EXPECT_EQ(file.getSize(), 10);
    EXPECT_EQ(readString(file, 4, 3), content.substr(4, 3));  // continues after the size query
    EXPECT_EQ(readString(file, 1, 2), "12");                  // seeks back
    EXPECT_EQ(readString(file, 8, 10), "89");                 // short at the end
    EXPECT_EQ(readString(file, 20, 4), "");
    EXPECT_EQ(readString(file, -1, 4), "");
    EXPECT_EQ(readString(file, 0, 0), "");
    EXPECT_EQ(readString(file, 0, -5), "");

    std::vector<std::uint8_t> bytes{1, 2, 3};
    file.readAll(bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
    std::string text = "old";
    file.readAll(text);
    EXPECT_EQ(text, content);
    EXPECT_EQ(readString(file, 2, 3), "234");
}

TEST(LocalFile, MissingFileReadsAsNothingUntilItAppears) {
    kr::test::TempDir dir;
    LocalFileImpl file(URI("x://late"), dir.file("late.txt"));
    std::vector<std::uint8_t> bytes{1};
    std::string text = "old";
    char buffer[4];
    EXPECT_EQ(file.getSize(), 0);
    EXPECT_EQ(file.read(0, buffer, 4), 0);
    file.readAll(bytes);
    file.readAll(text);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(text.empty());

    dir.write("late.txt", "here");
    EXPECT_EQ(file.getSize(), 4);
    file.readAll(text);
    EXPECT_EQ(text, "here");

    // An empty file reads as empty too; a directory opens but never reads whole.
    dir.write("empty", "");
    LocalFileImpl empty(URI("x://empty"), dir.file("empty"));
    empty.readAll(text);
    EXPECT_TRUE(text.empty());
    LocalFileImpl folder(URI("x://dir"), dir.path());
    folder.readAll(text);
    EXPECT_TRUE(text.empty());
}

TEST(LocalFile, FileTooLargeForA32BitSizeReadsAsNothing) {
    kr::test::TempDir dir;
    const std::string path = dir.write("huge", "");
    if (::truncate(path.c_str(), 3LL << 30) != 0) {
        GTEST_SKIP() << "no sparse file here";
    }
    LocalFileImpl file(URI("x://huge"), path);
    EXPECT_EQ(file.getSize(), 0);
    std::string text = "old";
    file.readAll(text);
    EXPECT_TRUE(text.empty());
}

TEST(LocalFile, ClassInformation) {
    ASSERT_NE(engine::casting::class_registry::instance().findByName("engine::LocalFileImpl"), nullptr);
    kr::test::TempDir dir;
    const auto file = std::make_shared<LocalFileImpl>(URI("x://f"), dir.file("f"));
    const std::shared_ptr<engine::File> asFile = file;
    EXPECT_STREQ(asFile->classInfo().m_name, "engine::LocalFileImpl");
    EXPECT_EQ(engine::LocalFile::fast_cast(asFile.get()), file.get());
    EXPECT_EQ(engine::LocalFile::exact_cast(asFile.get()), nullptr);
    EXPECT_STREQ(engine::LocalFile::staticClassInfo().m_name, "engine::LocalFile");
    EXPECT_STREQ(engine::File::staticClassInfo().m_name, "engine::File");
    EXPECT_EQ(engine::LocalFileImpl::fast_cast(static_cast<engine::class_base*>(nullptr)), nullptr);
}

TEST(LocalFile, PathsUnderARootNeverLeaveIt) {
    const struct {
        const char* name;
        const char* path;  // null: refused
    } cases[] = {
        {"a.txt", "/root/a.txt"}, {"dir/a.txt", "/root/dir/a.txt"},
        {"./a", "/root/./a"},     {"a..b/..c", "/root/a..b/..c"},
        {"...", "/root/..."},     {"", nullptr},
        {"/etc/passwd", nullptr}, {"..", nullptr},
        {"../a", nullptr},        {"a/../b", nullptr},
        {"a/..", nullptr},        {"a//../b", nullptr},
    };
    for (const auto& c : cases) {
        const auto path = engine::localPathUnder("/root", c.name);
        if (c.path == nullptr) {
            EXPECT_FALSE(path) << c.name;
        } else {
            EXPECT_EQ(path, std::string(c.path)) << c.name;
        }
    }
    EXPECT_FALSE(engine::localPathUnder("/root", std::string("a\0/../../x", 10)));
    EXPECT_EQ(engine::localPathUnder("/root/", "a"), "/root/a");
    EXPECT_EQ(engine::localPathUnder("", "a"), "a");
}

TEST(LocalFile, ResolvedPathsStayInsideTheResolvedRoot) {
    kr::test::TempDir dir;
    dir.write("outside.txt", "outside");
    dir.write("package/inside.txt", "inside");
    dir.write("package-sibling/x.txt", "sibling");
    const std::string root = dir.file("package");
    ASSERT_EQ(symlink(dir.file("outside.txt").c_str(), dir.file("package/leaves").c_str()), 0);
    ASSERT_EQ(symlink("inside.txt", dir.file("package/stays").c_str()), 0);
    ASSERT_EQ(symlink("../package-sibling", dir.file("package/sibling").c_str()), 0);
    ASSERT_EQ(symlink(root.c_str(), dir.file("link-to-package").c_str()), 0);

    EXPECT_EQ(engine::resolvedPathUnder(root, "inside.txt"), root + "/inside.txt");
    EXPECT_EQ(engine::resolvedPathUnder(root, "stays"), root + "/stays");
    EXPECT_EQ(engine::resolvedPathUnder(root + "/", "not/there/yet"), root + "/not/there/yet");
    // A root reached through a link resolves too.
    EXPECT_EQ(engine::resolvedPathUnder(dir.file("link-to-package"), "inside.txt"),
              dir.file("link-to-package") + "/inside.txt");
    for (const char* name : {"leaves", "sibling/x.txt", "../outside.txt", "/etc/passwd", ""}) {
        EXPECT_FALSE(engine::resolvedPathUnder(root, name)) << name;
    }
}

}  // namespace
