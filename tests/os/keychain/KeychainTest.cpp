/*
 * Runs add, find, update and remove against a keychain file in the data folder that ProgramFolders
 * supplies, and checks the status code of each call. A handle is bound to a path, and separate
 * handles on one path must agree. An item is identified by its key together with an optional
 * group. The file's layout is checked by a separate reader in Python, and a damaged file has to be
 * reported and kept.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/keychain/Keychain.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Python.h"

namespace {

using namespace os::keychain;

// Copies the characters without a terminating zero, so bytes("") is an empty value.
[[nodiscard]] Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

[[nodiscard]] unsigned permissionsOf(const std::string& path) {
    struct stat info {};
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns one. If stat fails, info is still zeroed and the caller's comparison with 0600
    // fails as well.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(Keychain, ItemsLiveInAPrivateFileOfTheDataFolder) {
    const kr::test::ProgramFolders folders;
    const Keychain keychain = Keychain::standard();
    EXPECT_EQ(keychain.getPath(), folders.data() + "/keychain");
    // An item is given as key, group and value. A group of nullopt means none, which differs from
    // an empty one.
    ASSERT_EQ(keychain.add(Item{bytes("token"), std::nullopt, bytes("s3cret")}), StatusSuccess);
    EXPECT_EQ(permissionsOf(keychain.getPath()), 0600U);

    // A file someone loosened is private again after the next change.
    ASSERT_EQ(::chmod(keychain.getPath().c_str(), 0644), 0);
    ASSERT_EQ(keychain.update(Query{bytes("token"), std::nullopt}, bytes("other")), StatusSuccess);
    EXPECT_EQ(permissionsOf(keychain.getPath()), 0600U);

    // Another handle, as another process would have, sees the same items.
    Bytes data;
    EXPECT_EQ(Keychain(folders.data() + "/keychain").copyMatching(Query{bytes("token"), std::nullopt}, data),
              StatusSuccess);
    EXPECT_EQ(data, bytes("other"));
}

TEST(Keychain, AddFindUpdateAndRemoveByKeyAndGroup) {
    const kr::test::ProgramFolders folders;
    const Keychain keychain = Keychain::standard();
    ASSERT_EQ(keychain.add(Item{bytes("k"), std::nullopt, bytes("plain")}), StatusSuccess);
    // A duplicate is the same key in the same group. The next add uses the same key with a group
    // and is accepted.
    EXPECT_EQ(keychain.add(Item{bytes("k"), std::nullopt, bytes("again")}), StatusDuplicateItem);
    ASSERT_EQ(keychain.add(Item{bytes("k"), bytes("shared"), bytes("grouped")}), StatusSuccess);

    Bytes data;
    EXPECT_EQ(keychain.copyMatching(Query{bytes("k"), bytes("shared")}, data), StatusSuccess);
    EXPECT_EQ(data, bytes("grouped"));
    // Both items match a query without a group. The one expected is the item without a group,
    // which was also added first.
    EXPECT_EQ(keychain.copyMatching(Query{bytes("k"), std::nullopt}, data), StatusSuccess);
    EXPECT_EQ(data, bytes("plain"));
    EXPECT_EQ(keychain.copyMatching(Query{bytes("k"), bytes("other")}, data), StatusItemNotFound);
    EXPECT_EQ(keychain.copyMatching(Query{bytes("missing"), std::nullopt}, data), StatusItemNotFound);

    // A query without a group reaches the items of every group.
    EXPECT_EQ(keychain.update(Query{bytes("k"), std::nullopt}, bytes("both")), StatusSuccess);
    EXPECT_EQ(keychain.copyMatching(Query{bytes("k"), bytes("shared")}, data), StatusSuccess);
    EXPECT_EQ(data, bytes("both"));
    // An update changes existing items only; it does not add a missing one.
    EXPECT_EQ(keychain.update(Query{bytes("missing"), std::nullopt}, bytes("x")), StatusItemNotFound);

    // Naming the group removes that item alone, so the ungrouped one is still there for the next
    // remove. The third remove then has nothing left to match.
    EXPECT_EQ(keychain.remove(Query{bytes("k"), bytes("shared")}), StatusSuccess);
    EXPECT_EQ(keychain.copyMatching(Query{bytes("k"), bytes("shared")}, data), StatusItemNotFound);
    EXPECT_EQ(keychain.remove(Query{bytes("k"), std::nullopt}), StatusSuccess);
    EXPECT_EQ(keychain.remove(Query{bytes("k"), std::nullopt}), StatusItemNotFound);
}

TEST(Keychain, TheFileHoldsTheDocumentedRecord) {
    const kr::test::ProgramFolders folders;
    const Keychain keychain = Keychain::standard();
    ASSERT_EQ(keychain.add(Item{bytes("a"), std::nullopt, bytes("xyz")}), StatusSuccess);
    // The second item has a group and an empty value, the opposite of the first, so both states of
    // the group flag and blocks of zero length occur in the file.
    ASSERT_EQ(keychain.add(Item{bytes("b"), bytes("grp"), bytes("")}), StatusSuccess);
    // Reads two little-endian numbers, version and count, then for each item a key block, one flag
    // byte, a group block and a value block, where a block is a four-byte length and its bytes.
    // The first item takes 5 + 1 + 4 + 7 = 17 bytes and the second 5 + 1 + 7 + 4 = 17, so with the
    // header of 8 the file has 42.
    const std::string decoded = kr::test::runPython(
        "import struct\n"
        "data = open(" +
        kr::test::shellQuote(keychain.getPath()) +
        ", 'rb').read()\n"
        "version, count = struct.unpack_from('<II', data)\n"
        "at = 8\n"
        "def block():\n"
        "    global at\n"
        "    (n,) = struct.unpack_from('<I', data, at)\n"
        "    at += 4 + n\n"
        "    return data[at - n:at].decode()\n"
        "items = []\n"
        "for _ in range(count):\n"
        "    generic = block(); has = data[at]; at += 1; group = block(); value = block()\n"
        "    items.append(f'{generic}/{has}/{group}/{value}')\n"
        "print(version, count, ' '.join(items), at == len(data))\n");
    // The final True says that the reader stopped exactly at the end of the file, with no bytes
    // left over.
    EXPECT_EQ(decoded, "1 2 a/0//xyz b/1/grp/ True\n");
}

TEST(Keychain, AFileThatDoesNotDecodeIsLeftAlone) {
    const kr::test::ProgramFolders folders;
    const Keychain keychain = Keychain::standard();
    // Read by the same layout, this announces 9 items and a first key of 64 bytes, but the data
    // ends there. The explicit length keeps the zero bytes in the string.
    const std::string damaged("\x01\0\0\0\x09\0\0\0\x40\0\0\0", 12);
    folders.dir().write("data/keychain", damaged);
    Bytes data;
    // The status differs from StatusItemNotFound, so a caller can tell an unreadable file from a
    // missing item.
    EXPECT_EQ(keychain.copyMatching(Query{bytes("k"), std::nullopt}, data), StatusDecode);
    // Adding must fail too: starting again with an empty list would overwrite the contents
    // compared below.
    EXPECT_EQ(keychain.add(Item{bytes("k"), std::nullopt, bytes("v")}), StatusDecode);
    EXPECT_EQ(folders.dir().read("data/keychain"), damaged);
}

}  // namespace
