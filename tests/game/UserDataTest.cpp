/*
 * Checks that the player's record reads and writes the right keys, groups and types in its file,
 * and that it survives restarts, player changes and a damaged file. A table of rows describes the
 * keys, each row with a default, a different value to write, and type-erased access to the record.
 * The tests drive the record through those rows, then open the file with a separate storage
 * reader, so a value held just in memory would not pass. The record is a single shared instance,
 * which the fixture destroys and recreates to stand for a program restart.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "engine/storage/SecureFileStorageBackend.h"
#include "game/MultiUserStorageBackend.h"
#include "game/UserData.h"
#include "tests/support/ProgramFolders.h"

namespace {

using game::MultiUserStorageBackend;
using game::UserData;
using Value = std::variant<std::int32_t, bool, double, std::string>;

// One key of the player's data: where the file keeps it (spelled out here as the files have them,
// not through UserData's constants), its default, a value to write, and UserData's getter and
// setter.
struct Row {
    std::string key;
    // Kept as a plain pointer, so it must outlive the row; the rows pass string literals or null.
    const char* group;  // null: the unnamed group
    // The alternative held here also decides which typed read is used on the file.
    Value fallback;
    // Differs from the default in the whole table, so a setter that did nothing would be noticed.
    Value written;
    std::function<Value(const UserData&)> get;
    std::function<void(UserData&, const Value&)> set;
};

// Builds a row for a key with its own getter and setter. The setter's type is deduced separately
// because some setters take a value and others take nothing.
template <class T, class Set>
Row row(const char* key, const char* group, T fallback, T written, T (UserData::*get)() const, Set set) {
    return {key,
            group,
            fallback,
            written,
            [get](const UserData& d) { return Value((d.*get)()); },
            [set](UserData& d, const Value& v) {
                // A setter callable without a value, such as setRewardGiven, is called bare and
                // the row's value is ignored. That works because those rows write true. Otherwise
                // the value is unpacked as T, which throws if the variant holds another type.
                if constexpr (std::is_invocable_v<Set, UserData&>) {
                    (d.*set)();
                } else {
                    (d.*set)(std::get<T>(v));
                }
            }};
}

// Builds a row for a group of keys that share one getter and setter, where the id passed to them
// is itself the key in the file.
template <class T>
Row family(const char* group, const std::string& id, T fallback, T written,
           T (UserData::*get)(const std::string&) const, void (UserData::*set)(const std::string&, T)) {
    // The lambdas copy the id, since the parameter is a reference that may be gone by the time
    // they run.
    return {id,
            group,
            fallback,
            written,
            [get, id](const UserData& d) { return Value((d.*get)(id)); },
            [set, id](UserData& d, const Value& v) { (d.*set)(id, std::get<T>(v)); }};
}

[[nodiscard]] std::vector<Row> rows() {
    using I = std::int32_t;
    using U = UserData;
    // Two defaults are not zero, false or empty: mission tier 1 and the costume "ninja". The id
    // "m.jump" appears in three groups, so mixing up groups would show. The value 2000000000 still
    // fits a signed 32-bit integer, and 1712345678.25 would lose its fraction if it were narrowed
    // to a float.
    return {
        row<I>("property_name", "property_group (optional)", 0, 17, &U::getExampleProperty,
               &U::setExampleProperty),
        row<I>("hiscore", nullptr, 0, 123456, &U::getHiscore, &U::setHiscore),
        row<I>("hicoins", nullptr, 0, 789, &U::getHicoins, &U::setHicoins),
        row<I>("gems", nullptr, 0, 12, &U::getGems, &U::setGems),
        row<I>("coins", nullptr, 0, -3, &U::getCoins, &U::setCoins),
        row<I>("total_coins_spent", nullptr, 0, 2000000000, &U::getTotalCoinsSpent, &U::setTotalCoinsSpent),
        row<I>("total_coins_acquired", nullptr, 0, 99, &U::getTotalCoinsAcquired, &U::setTotalCoinsAcquired),
        row<I>("total_jade_spent", nullptr, 0, 4, &U::getTotalJadeSpent, &U::setTotalJadeSpent),
        row<I>("total_jade_acquired", nullptr, 0, 5, &U::getTotalJadeAcquired, &U::setTotalJadeAcquired),
        row<I>("total_runs_completed", nullptr, 0, 6, &U::getTotalRunsCompleted, &U::setTotalRunsCompleted),
        row<I>("total_runs_started", nullptr, 0, 7, &U::getTotalRunsStarted, &U::setTotalRunsStarted),
        row<I>("store_visits", nullptr, 0, 8, &U::getStoreVisits, &U::setStoreVisits),
        row<double>("first_startup", nullptr, 0.0, 1712345678.25, &U::getFirstStartup, &U::setFirstStartup),
        Row{"worn_costume", nullptr, std::string("ninja"), std::string("samurai"),
            [](const U& d) { return Value(d.getWornCostume()); },
            [](U& d, const Value& v) { d.setWornCostume(std::get<std::string>(v)); }},
        row<bool>("reward_given", nullptr, false, true, &U::getRewardGiven, &U::setRewardGiven),
        row<bool>("login_reward_given", nullptr, false, true, &U::getLoginRewardGiven,
                  &U::setLoginRewardGiven),
        row<bool>("coin_doubler_active", nullptr, false, true, &U::getCoinDoublerActivated,
                  &U::activateCoinDoubler),
        row<bool>("fb_perms_requested", nullptr, false, true, &U::getFBPostPermissionsRequested,
                  &U::setFBPostPermissionsRequested),
        row<bool>("fb_perms_granted", nullptr, false, true, &U::getFBPostPermissionsGranted,
                  &U::setFBPostPermissionsGranted),
        row<bool>("tutorial_viewed", nullptr, false, true, &U::getTutorialViewed, &U::setTutorialViewed),
        row<bool>("interactive_tutorial_viewed", nullptr, false, true, &U::getInteractiveTutorialViewed,
                  &U::setInteractiveTutorialViewed),
        row<bool>("tutorial_complete", nullptr, false, true, &U::getTutorialComplete,
                  &U::setTutorialComplete),
        row<bool>("left_handed", nullptr, false, true, &U::getLeftHanded, &U::setLeftHanded),
        row<bool>("seen_iap_warning", nullptr, false, true, &U::hasSeenIAPWarning, &U::setHasSeenIAPWarning),
        family<I>("mission_tiers", "m.jump", 1, 4, &U::getMissionTier, &U::setMissionTier),
        family<I>("mission_progress", "m.jump", 0, 250, &U::getMissionProgress, &U::setMissionProgress),
        family<I>("upgrade_ranks", "magnet", 0, 3, &U::getUpgradeRank, &U::setUpgradeRank),
        family<I>("mission_order", "m.jump", 0, 2, &U::getMissionOrdering, &U::setMissionOrdering),
        family<bool>("queued_powerup", "headstart", false, true, &U::getQueuedPowerup, &U::setQueuedPowerup),
        family<bool>("costume_owned", "samurai", false, true, &U::getOwnedCostume, &U::setOwnedCostume),
    };
}

// The value the storage layer reads from `file` for the row, by the row's own type.
Value stored(const engine::storage::SecureFileStorageBackend& file, const Row& r) {
    // Visiting the default picks the read at compile time. The default is also passed as the
    // fallback, so a key that is absent from the file yields the row's default.
    return std::visit(
        [&](const auto& fallback) -> Value {
            using T = std::decay_t<decltype(fallback)>;
            if constexpr (std::is_same_v<T, std::int32_t>) {
                return file.getInt(fallback, r.key.c_str(), r.group);
            } else if constexpr (std::is_same_v<T, bool>) {
                return file.getBool(fallback, r.key.c_str(), r.group);
            } else if constexpr (std::is_same_v<T, double>) {
                return file.getDouble(fallback, r.key.c_str(), r.group);
            } else {
                return file.getString(fallback.c_str(), r.key.c_str(), r.group);
            }
        },
        r.fallback);
}

class UserDataTest : public ::testing::Test {
protected:
    // Leaves no record for the next test. The destructor body runs before the members are
    // destroyed, so the folders still exist while the record is taken down.
    ~UserDataTest() override { UserData::destroyInstance(); }

    // The program's start: the record over the per-player stores.
    static UserData& start() {
        // Needed because creating a record while one exists keeps the old one. References from an
        // earlier call are dead after this line.
        UserData::destroyInstance();
        UserData::createInstance(std::make_unique<MultiUserStorageBackend>("userdata_game"));
        return *UserData::instance();
    }
    [[nodiscard]] std::string file(const std::string& name) const {
        return m_folders.documents() + "/userdata_game/" + name;
    }
    [[nodiscard]] engine::storage::SecureFileStorageBackend reader(const std::string& name) const {
        // Uses the same salt preset as the per-player stores, so the reader can open what they
        // wrote. A new reader is made for each look at the file.
        return {file(name), true, MultiUserStorageBackend::kSaltPreset};
    }

    kr::test::ProgramFolders m_folders;
};

TEST_F(UserDataTest, AFreshInstallReadsEveryDefaultAndWritesNothing) {
    // Holds regardless of test order because the fixture's destructor removes the record.
    EXPECT_EQ(UserData::instance(), nullptr);
    const UserData& data = start();
    for (const Row& r : rows()) {
        EXPECT_EQ(r.get(data), r.fallback) << r.key;
    }
    // An id that was never stored gets the tier default too, not just the one in the table.
    EXPECT_EQ(data.getMissionTier("any mission"), 1);
    // The access call returns -1 when the file is absent, so reading the defaults must not have
    // created it.
    EXPECT_EQ(::access(file("defaultuser").c_str(), F_OK), -1);
}

// Each setter writes its file at once (read back by the storage layer under the key and group the
// files use), and a restart of the program reads every value back.
TEST_F(UserDataTest, EveryKeyIsWrittenThroughAndReadBackAfterARestart) {
    UserData& data = start();
    const std::vector<Row> all = rows();
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i].set(data, all[i].written);
        // Opened right after the setter with no save call in between, so the write must already be
        // on disk.
        const auto onDisk = reader("defaultuser");
        for (std::size_t j = 0; j < all.size(); ++j) {
            // Checks the whole table after each write. With i = 2, rows 0 to 2 must hold their
            // written values and row 3 onward their defaults, which exposes a setter that touches
            // another row's key.
            EXPECT_EQ(stored(onDisk, all[j]), j <= i ? all[j].written : all[j].fallback)
                << "after setting " << all[i].key << ", " << all[j].key;
        }
    }
    // Destroys the first record, so the earlier reference must not be used from here on.
    const UserData& restarted = start();
    for (const Row& r : all) {
        EXPECT_EQ(r.get(restarted), r.written) << r.key;
    }
}

TEST_F(UserDataTest, TheFlagsThatAreOnlyEverSetStoreTrue) {
    UserData& data = start();
    data.setRewardGiven();
    // A repeated call must leave the flag true rather than toggle it.
    data.setRewardGiven();
    data.setLoginRewardGiven();
    data.activateCoinDoubler();
    const auto onDisk = reader("defaultuser");
    EXPECT_TRUE(onDisk.getBool(false, "reward_given", nullptr));
    EXPECT_TRUE(onDisk.getBool(false, "login_reward_given", nullptr));
    EXPECT_TRUE(onDisk.getBool(false, "coin_doubler_active", nullptr));
    // A key stored with another type reads as the default.
    data.backend().setString("many", "coins", nullptr);
    EXPECT_EQ(data.getCoins(), 0);
    // The string getter has to fall back to its own default here, not to the text "4".
    data.backend().setInt(4, "worn_costume", nullptr);
    EXPECT_EQ(data.getWornCostume(), "ninja");
}

// After a change of player the same record reads and writes the new player's file.
TEST_F(UserDataTest, TheRecordFollowsTheActivePlayer) {
    UserData& data = start();
    data.setCoins(10);
    // The cast to a reference throws if the record's backend is of another type. The result refers
    // to the backend the record is using, so switching player here affects the record directly.
    auto& players = dynamic_cast<MultiUserStorageBackend&>(data.backend());
    EXPECT_FALSE(players.setActiveUser("P"));
    // The coins saved before a player was named carry over to the first one, and they are later
    // found in that player's file.
    EXPECT_EQ(data.getCoins(), 10);
    EXPECT_TRUE(players.setActiveUser("Q"));
    // The next player starts from the default instead of inheriting the 10.
    EXPECT_EQ(data.getCoins(), 0);
    data.setCoins(20);
    data.setOwnedCostume("samurai", true);
    // The fallback of -1 tells a missing key from a stored 0.
    EXPECT_EQ(reader(MultiUserStorageBackend::fileNameForUser("P")).getInt(-1, "coins", nullptr), 10);
    EXPECT_EQ(reader(MultiUserStorageBackend::fileNameForUser("Q")).getInt(-1, "coins", nullptr), 20);
    EXPECT_TRUE(
        reader(MultiUserStorageBackend::fileNameForUser("Q")).getBool(false, "samurai", "costume_owned"));
}

// A damaged file is set aside with the storage layer's message, and the game starts from the
// defaults; the next write makes a new file.
TEST_F(UserDataTest, ADamagedStoreIsSetAsideAndTheGameStartsWithDefaults) {
    {
        UserData& data = start();
        for (const Row& r : rows()) {
            r.set(data, r.written);
        }
    }
    // The record goes before the file is altered, so taking it down cannot touch the damaged copy.
    UserData::destroyInstance();
    std::string bytes = m_folders.dir().read("data/Documents/userdata_game/defaultuser");
    // Flips the lowest bit of the middle byte, so 0x40 would become 0x41. The length stays the
    // same, so the damage has to be found from the contents.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    (void)m_folders.dir().write("data/Documents/userdata_game/defaultuser", bytes);
    // Must exist before the restart, because the messages are expected while the damaged file is
    // loaded.
    const dbg::PrintCapture capture;
    UserData& data = start();
    EXPECT_TRUE(capture.contains("SecureFileBackendData: Load failed"))
        << testing::PrintToString(capture.messages());
    EXPECT_TRUE(capture.contains("kept the rejected file as")) << testing::PrintToString(capture.messages());
    for (const Row& r : rows()) {
        EXPECT_EQ(r.get(data), r.fallback) << r.key;
    }
    // The file set aside keeps the damaged bytes exactly as they were.
    EXPECT_EQ(m_folders.dir().read("data/Documents/userdata_game/defaultuser.rejected"), bytes);
    data.setHiscore(5);
    EXPECT_EQ(reader("defaultuser").getInt(0, "hiscore", nullptr), 5);
}

TEST_F(UserDataTest, OnlyTheFirstRecordIsKept) {
    UserData& first = start();
    // The second backend names another folder, so a replaced record would write elsewhere.
    UserData::createInstance(std::make_unique<MultiUserStorageBackend>("elsewhere"));
    EXPECT_EQ(UserData::instance(), &first);
    first.setGems(1);
    // The value arrives in the first folder, which shows that the first backend is still in use as
    // well as the first object.
    EXPECT_EQ(reader("defaultuser").getInt(0, "gems", nullptr), 1);
}

}  // namespace
