/*
 * Checks the key-value store through its file: what one handle writes, a second handle on the same
 * path must read back, in both directions, so a change has to reach the file at once.
 * ProgramFolders is constructed before standard() is called, because the expected path lies in its
 * data folder.
 */
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/defaults/UserDefaults.h"
#include "tests/support/ProgramFolders.h"

namespace {

using os::defaults::Bytes;
using os::defaults::UserDefaults;
using os::defaults::Value;

TEST(UserDefaults, StringsAndDataSurviveInAPrivateFile) {
    const kr::test::ProgramFolders folders;
    const UserDefaults defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.getPath(), folders.data() + "/userdefaults");
    EXPECT_EQ(defaults.objectForKey("name"), std::nullopt);
    ASSERT_TRUE(defaults.setObject(std::string("text"), "name"));
    ASSERT_TRUE(defaults.setObject(Bytes{0, 1, 255}, "blob"));

    struct stat info {};
    ASSERT_EQ(::stat(defaults.getPath().c_str(), &info), 0);
    // The mask drops the file-type bits but keeps the set-id and sticky bits, so nothing beyond
    // owner read and write may be set.
    EXPECT_EQ(info.st_mode & 07777, 0600U);

    const UserDefaults again(folders.data() + "/userdefaults");
    EXPECT_EQ(again.objectForKey("name"), Value(std::string("text")));
    EXPECT_EQ(again.objectForKey("blob"), Value(Bytes{0, 1, 255}));
    // A new value may be of another type than the one it replaces: text becomes bytes here.
    ASSERT_TRUE(again.setObject(Bytes{'t'}, "name"));
    EXPECT_EQ(defaults.objectForKey("name"), Value(Bytes{'t'}));

    EXPECT_TRUE(defaults.removeObjectForKey("name"));
    // Removing a key that is already gone counts as success.
    EXPECT_TRUE(defaults.removeObjectForKey("name"));
    EXPECT_EQ(again.objectForKey("name"), std::nullopt);
    EXPECT_EQ(again.objectForKey("blob"), Value(Bytes{0, 1, 255}));
}

TEST(UserDefaults, AFileThatDoesNotDecodeIsLeftAlone) {
    const kr::test::ProgramFolders folders;
    // The explicit length keeps the zero bytes, where a plain C string would end. The last number
    // announces 3 bytes, but only the two of "ke" follow.
    const std::string damaged("\x01\0\0\0\x01\0\0\0\x03\0\0\0ke", 14);
    folders.dir().write("data/userdefaults", damaged);
    const UserDefaults defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.objectForKey("ke"), std::nullopt);
    EXPECT_FALSE(defaults.setObject(std::string("v"), "k"));
    EXPECT_EQ(folders.dir().read("data/userdefaults"), damaged);
}

}  // namespace
