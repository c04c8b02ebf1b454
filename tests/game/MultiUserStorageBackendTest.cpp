/*
 * Checks the storage that keeps one file of progress per player, one for the anonymous player and
 * a registry that names the active player and file. The tests switch players through
 * setActiveUser, write a coin count into the active store and flush it. They then open the files
 * with separate readers to see who holds what. A store opened anew on the same folder stands for a
 * restart. Copies and removals can be made to fail, which leaves the anonymous progress waiting in
 * the registry for its player.
 */
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "engine/storage/SecureFileStorageBackend.h"
#include "game/MultiUserStorageBackend.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Python.h"

namespace {

using game::MultiUserStorageBackend;

constexpr const char* kBase = "userdata_game";
// Printed by the storage layer when a file's content does not match its checksum.
constexpr const char* kChecksumFailed = "SecureFileBackendData: Load failed -- checksum failed, bailing.";

[[nodiscard]] bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// The program's file system, with copies and removals that a test can make fail.
class FaultyFileSystem : public platform::filesystem::FileSystemiOS {
public:
    // A failing copy returns before anything is touched, so no partial target file is left behind.
    int copy(const std::string& from, const std::string& to, bool overwrite) const override {
        return failCopies ? platform::filesystem::ResultNoSpace : FileSystemiOS::copy(from, to, overwrite);
    }
    // Only the one path named is refused, compared as a whole string. While failRemovalOf is
    // empty, removals go through to the real file system.
    int remove(const std::string& path) const override {
        return path == failRemovalOf ? platform::filesystem::ResultAccessDenied : FileSystemiOS::remove(path);
    }

    bool failCopies = false;
    std::string failRemovalOf;
};

// Gives each test its own program folders, a file system whose faults it can switch, and readers
// that look at the files without going through the store under test.
class MultiUserStorageBackendTest : public ::testing::Test {
protected:
    [[nodiscard]] std::string path(const std::string& name) const {
        return m_folders.documents() + "/" + kBase + "/" + name;
    }
    [[nodiscard]] std::string playerPath(const std::string& id) const {
        return path(MultiUserStorageBackend::fileNameForUser(id));
    }
    // What the file holds, read by the storage layer itself; nothing when there is no file.
    [[nodiscard]] std::optional<std::int32_t> coinsIn(const std::string& file) const {
        if (!exists(file)) {
            return std::nullopt;
        }
        // The reader must use the same salt preset as the store to be able to read its files. The
        // -1 below means that the file exists but has no coins, while nullopt means that there is
        // no file.
        const engine::storage::SecureFileStorageBackend reader(file, true,
                                                               MultiUserStorageBackend::kSaltPreset);
        return reader.getInt(-1, "coins", nullptr);
    }
    [[nodiscard]] std::string registry(const char* key) const {
        const engine::storage::SecureFileStorageBackend reader(path(MultiUserStorageBackend::kRegistryFile),
                                                               true, MultiUserStorageBackend::kSaltPreset);
        return reader.getString("<none>", key, nullptr);
    }
    // Each call builds a store from what is on disk. All of them share m_file_system, so a fault
    // switched on later also reaches a store that is already open.
    [[nodiscard]] std::unique_ptr<MultiUserStorageBackend> open() const {
        return std::make_unique<MultiUserStorageBackend>(kBase, m_file_system);
    }
    // The flush is needed because the checks read the file and not the open store. A failed
    // assertion here leaves only this helper, and the calling test goes on.
    static void setCoins(MultiUserStorageBackend& store, std::int32_t coins) {
        store.setInt(coins, "coins", nullptr);
        ASSERT_TRUE(store.flush());
    }

    kr::test::ProgramFolders m_folders;
    std::shared_ptr<FaultyFileSystem> m_file_system = std::make_shared<FaultyFileSystem>();
};

// Names checked against Python's base64 module with "/" written "_"; none leaves the folder or
// takes the name of the registry or the anonymous store.
TEST_F(MultiUserStorageBackendTest, FileNamesAreTheBase64OfTheIdWithSlashesWrittenAsUnderscores) {
    // The ids cover the three padding lengths ("a", "ab", "abc"), path-like text, a NUL byte, the
    // two reserved file names and a long id. The bytes ff ff fe encode to "///+" and so become
    // "___+". The 60 bytes of fb give 80 characters, which must come without a line break.
    const std::vector<std::string> ids = {
        "G:1234567890",         "a",           "ab",          "abc",
        "\xff\xff\xfe",         "~~~",         "../..",       "/etc/passwd",
        std::string("x\0y", 3), "defaultuser", "userdatareg", std::string(60, '\xfb')};
    std::string script = "import base64, binascii\nfor h in [";
    for (const std::string& id : ids) {
        // Hex carries NUL and non-ASCII bytes through the script's text unchanged.
        script += "'" + kr::test::toHex(id.data(), id.size()) + "',";
    }
    script += "]:\n    print(base64.b64encode(binascii.unhexlify(h)).decode().replace('/', '_'))\n";
    // Python prints one line per id in the table's order, so the loop below reads one line for
    // each id.
    std::istringstream expected(kr::test::runPython(script));
    const platform::filesystem::FileSystemiOS fs;
    bool sawSlash = false;
    for (const std::string& id : ids) {
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        const std::string name = MultiUserStorageBackend::fileNameForUser(id);
        EXPECT_EQ(name, line) << id;
        EXPECT_TRUE(platform::filesystem::isSafeFileName(fs, name)) << name;
        EXPECT_NE(name, MultiUserStorageBackend::kRegistryFile);
        EXPECT_NE(name, MultiUserStorageBackend::kAnonymousFile);
        sawSlash = sawSlash || name.find('_') != std::string::npos;
    }
    // Guards the table itself: without such an id the replacement of "/" would go untested.
    EXPECT_TRUE(sawSlash) << "no id of the table has a '/' in its base64 form";
    // The empty id is the one exception to the encoding and stands for the anonymous player.
    EXPECT_EQ(MultiUserStorageBackend::fileNameForUser(""), "defaultuser");
}

// One table of switches from a first start; after each, every player's file is read back by the
// storage layer: each holds its own progress, and nothing is lost.
TEST_F(MultiUserStorageBackendTest, SwitchingPlayersOpensEachPlayersStoreAndKeepsEveryProgress) {
    const std::string a = "G:player-a";
    const std::string b = "\xff\xff\xfe-b";  // its file name holds a "_"
    const std::string c = "G:player-c";
    const std::string d = "G:player-d";
    // Keeps this id useful: the switches must also work with a file name in which a slash was
    // replaced.
    ASSERT_NE(MultiUserStorageBackend::fileNameForUser(b).find('_'), std::string::npos);
    // One switch and the state expected after it. The rows build on each other, so a row's
    // readsCoins is what was last written to that file. A writes 12 in the third row, for
    // instance, and reads 12 again after 20 and 30 went to other stores.
    struct Step {
        const char* what;
        std::string player;
        bool failCopies;
        // The return value of setActiveUser. It is false where the player stays the same and where
        // the anonymous session simply becomes A's, and true in the other rows, even when the move
        // fails and C reads the same 31 coins.
        bool result;
        std::int32_t readsCoins;  // what the active store holds right after the switch
        std::int32_t writesCoins;
        std::string activeFile;
        // Coins each file holds afterwards (nullopt: no file).
        std::map<std::string, std::optional<std::int32_t>> files;
        // The player to whom the anonymous file is still owed after a failed move, or empty when
        // nobody is waiting. Once C is waiting, D gets an empty store instead of the anonymous
        // progress.
        std::string pending;
    };
    const std::string anonymous = "defaultuser";
    const std::string fileA = MultiUserStorageBackend::fileNameForUser(a);
    const std::string fileB = MultiUserStorageBackend::fileNameForUser(b);
    const std::string fileC = MultiUserStorageBackend::fileNameForUser(c);
    const std::string fileD = MultiUserStorageBackend::fileNameForUser(d);
    const std::vector<Step> steps = {
        {"anonymous to anonymous", "", false, false, -1, 10, anonymous, {{anonymous, 10}}, ""},
        {"anonymous to A, who takes the progress over",
         a,
         false,
         false,
         10,
         11,
         fileA,
         {{anonymous, std::nullopt}, {fileA, 11}},
         ""},
        {"A to A", a, false, false, 11, 12, fileA, {{fileA, 12}}, ""},
        {"A to B, new", b, false, true, -1, 20, fileB, {{fileA, 12}, {fileB, 20}}, ""},
        {"B to anonymous, which starts empty",
         "",
         false,
         true,
         -1,
         30,
         anonymous,
         {{anonymous, 30}, {fileA, 12}, {fileB, 20}},
         ""},
        {"anonymous to A, who has a store",
         a,
         false,
         true,
         12,
         13,
         fileA,
         {{anonymous, 30}, {fileA, 13}, {fileB, 20}},
         ""},
        {"A to anonymous", "", false, true, 30, 31, anonymous, {{anonymous, 31}, {fileA, 13}}, ""},
        {"anonymous to C, the move fails: C keeps the anonymous store",
         c,
         true,
         true,
         31,
         32,
         anonymous,
         {{anonymous, 32}, {fileC, std::nullopt}},
         c},
        {"C to B", b, false, true, 20, 21, fileB, {{anonymous, 32}, {fileB, 21}, {fileC, std::nullopt}}, c},
        {"B to anonymous", "", false, true, 32, 33, anonymous, {{anonymous, 33}}, c},
        {"anonymous to D, new: the anonymous progress stays C's",
         d,
         false,
         true,
         -1,
         50,
         fileD,
         {{anonymous, 33}, {fileD, 50}},
         c},
        {"D to C, the move fails again",
         c,
         true,
         true,
         33,
         34,
         anonymous,
         {{anonymous, 34}, {fileC, std::nullopt}, {fileD, 50}},
         c},
        {"C to B", b, false, true, 21, 22, fileB, {{anonymous, 34}}, c},
        {"B to C: the move succeeds",
         c,
         false,
         true,
         34,
         35,
         fileC,
         {{anonymous, std::nullopt}, {fileC, 35}, {fileA, 13}, {fileB, 22}, {fileD, 50}},
         ""},
        {"C to anonymous, which starts empty",
         "",
         false,
         true,
         -1,
         40,
         anonymous,
         {{anonymous, 40}, {fileA, 13}, {fileB, 22}, {fileC, 35}, {fileD, 50}},
         ""},
    };
    auto store = open();
    EXPECT_EQ(store->activeFileName(), anonymous);
    // Opening a store does not write the registry by itself, which is why the loop checks that the
    // file exists before reading it.
    EXPECT_FALSE(exists(path("userdatareg")));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Set for every row, so a fault does not last into the next switch.
        m_file_system->failCopies = step.failCopies;
        // A capture per row keeps the message of an earlier failed move from counting again.
        const dbg::PrintCapture capture;
        EXPECT_EQ(store->setActiveUser(step.player), step.result);
        EXPECT_EQ(capture.contains("cannot move the anonymous progress"),
                  step.pending == step.player && step.failCopies)
            << testing::PrintToString(capture.messages());
        EXPECT_EQ(store->activeFileName(), step.activeFile);
        // Read before setCoins below, which would overwrite the value that the switch brought in.
        EXPECT_EQ(store->getInt(-1, "coins", nullptr), step.readsCoins);
        setCoins(*store, step.writesCoins);
        // A row lists only the files it is about. A file left out is not checked in that row.
        for (const auto& [file, coins] : step.files) {
            EXPECT_EQ(coinsIn(path(file)), coins) << file;
        }
        // The registry names the player as the network gave the id, and the file that holds them.
        if (exists(path("userdatareg"))) {
            EXPECT_EQ(registry("current_user"), step.player);
            EXPECT_EQ(registry("current_user_file"), step.activeFile);
            EXPECT_EQ(registry("pending_takeover_user"), step.pending.empty() ? "<none>" : step.pending);
        }
        // A restart opens the file the registry names.
        auto restarted = open();
        EXPECT_EQ(restarted->activeFileName(), step.activeFile);
        EXPECT_EQ(restarted->getInt(-1, "coins", nullptr), step.writesCoins);
    }
}

// The copy reached the player's file but the anonymous one could not be removed: the copy goes again,
// so that two players never hold the same progress, and the player keeps the anonymous store.
TEST_F(MultiUserStorageBackendTest, AMoveThatCannotRemoveTheAnonymousFileIsUndone) {
    auto store = open();
    // The flush creates the anonymous file, without which there would be nothing to move.
    setCoins(*store, 5);
    m_file_system->failRemovalOf = path("defaultuser");
    const dbg::PrintCapture capture;
    // The player counts as switched although the file did not move.
    EXPECT_TRUE(store->setActiveUser("P"));
    EXPECT_TRUE(capture.contains("cannot move the anonymous progress"));
    EXPECT_EQ(store->activeFileName(), "defaultuser");
    // Taking the copy back works because only the anonymous path is refused.
    EXPECT_FALSE(exists(playerPath("P")));
    EXPECT_EQ(coinsIn(path("defaultuser")), 5);
    m_file_system->failRemovalOf.clear();
    // The anonymous progress is already promised to P, so Q must not take it even though the
    // removal would work now.
    EXPECT_TRUE(store->setActiveUser("Q"));
    EXPECT_FALSE(store->setActiveUser("Q"));
    // Coming back to P tries the move again, and this time the 5 coins arrive in P's own file.
    EXPECT_TRUE(store->setActiveUser("P"));
    EXPECT_EQ(store->activeFileName(), MultiUserStorageBackend::fileNameForUser("P"));
    EXPECT_EQ(store->getInt(-1, "coins", nullptr), 5);
    EXPECT_FALSE(exists(path("defaultuser")));
}

// Without an anonymous file there is nothing to take over: the player's own store opens, and the
// game sees nothing else than before.
TEST_F(MultiUserStorageBackendTest, ASignInWithoutAnonymousProgressOpensThePlayersStore) {
    // Nothing is flushed before the sign-in, so the anonymous store exists in memory only.
    auto store = open();
    EXPECT_FALSE(store->setActiveUser("P"));
    EXPECT_EQ(store->activeFileName(), MultiUserStorageBackend::fileNameForUser("P"));
    EXPECT_EQ(registry("current_user"), "P");
    EXPECT_FALSE(exists(path("defaultuser")));
}

// The registry is a file: a store name in it that leads out of the folder is not followed; the name
// the player's id gives is.
TEST_F(MultiUserStorageBackendTest, ARegistryNamingAFileOutsideTheFolderIsNotFollowed) {
    for (const char* name : {"../../escaped", "/tmp/escaped", "..", "sub/file"}) {
        SCOPED_TRACE(name);
        {
            // Written through the storage layer so that the checksum is valid and only the name
            // inside is at fault. The block closes this backend before the store opens the same
            // file.
            engine::storage::SecureFileStorageBackend registry(path("userdatareg"), true,
                                                               MultiUserStorageBackend::kSaltPreset);
            registry.setString("P", "current_user", nullptr);
            registry.setString(name, "current_user_file", nullptr);
            ASSERT_TRUE(registry.flush());
        }
        // The capture has to start before open(), because the registry is read while the store is
        // being built.
        const dbg::PrintCapture capture;
        auto store = open();
        EXPECT_TRUE(capture.contains("which is no file of userdata_game"))
            << testing::PrintToString(capture.messages());
        // The registry's current_user is still used: the file name is derived again from "P".
        EXPECT_EQ(store->activeFileName(), MultiUserStorageBackend::fileNameForUser("P"));
        setCoins(*store, 1);
        EXPECT_EQ(coinsIn(playerPath("P")), 1);
        EXPECT_FALSE(exists(m_folders.documents() + "/escaped"));
        EXPECT_FALSE(exists(m_folders.dir().file("escaped")));
    }
}

// Damaged files are set aside by the storage layer, with its message, and start empty; the switch
// completes.
TEST_F(MultiUserStorageBackendTest, DamagedFilesAreSetAsideAndStartEmpty) {
    {
        auto store = open();
        ASSERT_FALSE(store->setActiveUser("P"));
        setCoins(*store, 9);
    }
    // Both files get one bit of their last byte flipped. The length stays the same, and an XOR
    // with a nonzero value cannot give back the old byte, so the checksum must notice.
    for (const std::string& name :
         {std::string("userdatareg"), MultiUserStorageBackend::fileNameForUser("P")}) {
        // The path is relative to the test's root folder and leads to the same place as
        // path(name).
        std::string bytes = m_folders.dir().read("data/Documents/userdata_game/" + name);
        ASSERT_FALSE(bytes.empty());
        bytes[bytes.size() - 1] = static_cast<char>(bytes.back() ^ 0x20);
        (void)m_folders.dir().write("data/Documents/userdata_game/" + name, bytes);
    }
    // Open for the rest of the test, as the registry is loaded by open() and the player's file
    // only by the switch.
    const dbg::PrintCapture capture;
    auto store = open();
    EXPECT_TRUE(capture.contains(kChecksumFailed));
    EXPECT_TRUE(exists(path("userdatareg.rejected")));
    // The registry read as empty: the anonymous store is active, and the player's store opens
    // empty when the network names the player again.
    EXPECT_EQ(store->activeFileName(), "defaultuser");
    // The result is true here, while the first sign-in above, which found no file at all, gave
    // false.
    EXPECT_TRUE(store->setActiveUser("P"));
    EXPECT_EQ(store->getInt(-1, "coins", nullptr), -1);
    EXPECT_TRUE(exists(playerPath("P") + ".rejected"));
    // The set-aside file must not stand in the way of a new one under the original name.
    setCoins(*store, 2);
    EXPECT_EQ(coinsIn(playerPath("P")), 2);
}

// Every operation reaches the active store, and flush writes that store alone.
TEST_F(MultiUserStorageBackendTest, OperationsGoToTheActiveStore) {
    // The player is switched before anything is written, so all values below belong in P's file.
    auto store = open();
    (void)store->setActiveUser("P");
    store->setBool(true, "b", "g");
    store->setUInt(7U, "u", nullptr);
    // The numbers need their full width: -5000000000 does not fit 32 bits, and 1 << 63 does not
    // fit a signed 64-bit integer. The double 0.25 is exact in binary and can be compared for
    // equality.
    store->setInt64(-5000000000LL, "i64", nullptr);
    store->setUInt64(1ULL << 63, "u64", nullptr);
    store->setDouble(0.25, "d", nullptr);
    store->setString("text", "s", "g");
    store->setData({1, 2, 3}, "data", nullptr);
    // Set and removed before the flush, so the key must not reach the file.
    store->setInt(3, "gone", nullptr);
    store->remove("gone", nullptr);
    ASSERT_TRUE(store->flush());
    const engine::storage::SecureFileStorageBackend reader(playerPath("P"), true,
                                                           MultiUserStorageBackend::kSaltPreset);
    // The defaults passed here differ from the stored values, so a missing key would show up as a
    // failure.
    EXPECT_TRUE(reader.getBool(false, "b", "g"));
    EXPECT_EQ(reader.getUInt(0, "u", nullptr), 7U);
    EXPECT_EQ(reader.getInt64(0, "i64", nullptr), -5000000000LL);
    EXPECT_EQ(reader.getUInt64(0, "u64", nullptr), 1ULL << 63);
    EXPECT_EQ(reader.getDouble(0.0, "d", nullptr), 0.25);
    EXPECT_EQ(reader.getString("", "s", "g"), "text");
    std::vector<unsigned char> data;
    reader.getData(data, "data", nullptr);
    EXPECT_EQ(data, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_FALSE(reader.hasKey("gone", nullptr));
    EXPECT_TRUE(store->hasGroup("g"));
    EXPECT_TRUE(store->hasKey("s", "g"));
    // Only "b" and "s" were stored under group "g". Keys written with a null group do not count.
    EXPECT_EQ(store->getKeys("g").size(), 2U);
    EXPECT_TRUE(store->getBool(false, "b", "g"));
    EXPECT_EQ(store->getUInt(0, "u", nullptr), 7U);
    EXPECT_EQ(store->getInt64(0, "i64", nullptr), -5000000000LL);
    EXPECT_EQ(store->getUInt64(0, "u64", nullptr), 1ULL << 63);
    EXPECT_EQ(store->getDouble(0.0, "d", nullptr), 0.25);
    EXPECT_EQ(store->getString("", "s", "g"), "text");
    store->getData(data, "data", nullptr);
    // The vector still held three bytes from the first read, so a size of 3 shows that getData
    // replaces the content and does not append to it.
    EXPECT_EQ(data.size(), 3U);
}

}  // namespace
