#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/SecureFileStorageBackend.h"
#include "game/GameBindings.h"
#include "game/MultiUserStorageBackend.h"
#include "tests/game/GameFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace kr::test {
namespace {

using GameBindingsTest = GameFixture;

TEST_F(GameBindingsTest, TheGlobalsAndTheRecordsBeforeStartUp) {
    expectResults({
        {"return rawequal(g_engine, GameEngine.exact_cast(g_engine)) and Engine.fast_cast(g_engine) ~= nil",
         "true"},
        {"return g_engine:_isOwned()", "false"},
        {"return KRS_DEBUG", "false"},
        {"return TESTBED", "false"},
        {"return UserData.instance()", "nil"},
        {"return GameOptions.instance()", "nil"},
        {"return MainGame():_isOwned() and BasicGame.fast_cast(MainGame()) ~= nil", "true"},
    });
    openStores();
    expectResults({
        {"return rawequal(UserData.instance(), UserData.instance())", "true"},
        {"return GameOptions.instance().sound_on and GameOptions.instance().music_on", "true"},
    });
}

// The script forms of the player's data: numbers truncate toward zero, a number as an id is its
// text, the flags that are only ever set store true whatever they are given.
TEST_F(GameBindingsTest, ThePlayersDataAsScriptsSeeIt) {
    openStores();
    ASSERT_EQ(run(R"(
        local d = UserData.instance()
        d:setMissionProgress('run', 2.9)
        d:setMissionProgress('back', -2.9)
        d:setMissionTier(5, 3)
        d.hiscore = 16777217
        d.coins = 12.7
        d:setRewardGiven(false)
        d:setFirstStartup(1712345678.5)
        d:setWornCostume('samurai')
        d:setOwnedCostume('samurai', 1)
        d:setQueuedPowerup('magnet', nil)
        GameOptions.instance().sound_on = false
    )"),
              "");
    expectResults({
        {"return UserData.instance():getMissionProgress('run')", "2"},
        {"return UserData.instance():getMissionProgress('back')", "-2"},
        {"return UserData.instance():getMissionTier('5')", "3"},
        {"return UserData.instance():getMissionTier('6')", "1"},
        {"return UserData.instance().hiscore", "16777217"},
        {"return UserData.instance().coins", "12"},
        {"return UserData.instance():getRewardGiven()", "true"},
        {"return UserData.instance():getFirstStartup() == 1712345678.5", "true"},
        {"return UserData.instance():getWornCostume()", "samurai"},
        {"return UserData.instance():getOwnedCostume('samurai')", "true"},
        {"return UserData.instance():getQueuedPowerup('magnet')", "false"},
        {"return GameOptions.instance().sound_on", "false"},
    });
    const engine::storage::SecureFileStorageBackend file(folders.documents() + "/userdata_game/defaultuser",
                                                         true, game::MultiUserStorageBackend::kSaltPreset);
    EXPECT_EQ(file.getInt(0, "run", "mission_progress"), 2);
    EXPECT_EQ(file.getInt(0, "5", "mission_tiers"), 3);
    EXPECT_EQ(file.getInt(0, "hiscore", nullptr), 16777217);
    EXPECT_EQ(file.getString("", "worn_costume", nullptr), "samurai");
}

// A family id or a costume name that is missing, no string, or holds a zero byte (which would name
// another id's value) is refused with the bad-argument error, and nothing is read or written.
TEST_F(GameBindingsTest, AMissingIdOrCostumeNameIsRefused) {
    openStores();
    const std::vector<std::string> members = {"getMissionTier",     "getMissionProgress", "getUpgradeRank",
                                              "getMissionOrdering", "getQueuedPowerup",   "getOwnedCostume",
                                              "setMissionTier",     "setMissionProgress", "setUpgradeRank",
                                              "setMissionOrdering", "setQueuedPowerup",   "setOwnedCostume",
                                              "setWornCostume"};
    for (const std::string& member : members) {
        const bool setter = member.rfind("set", 0) == 0 && member != "setWornCostume";
        const std::string value = member == "setQueuedPowerup" || member == "setOwnedCostume" ? "true" : "4";
        const std::string tail = setter ? ", " + value + ")" : ")";
        for (const auto& [argument, got] : std::vector<std::pair<std::string, std::string>>{
                 {"nil", "string expected, got nil"},
                 {"{}", "string expected, got table"},
                 {"'a\\0b'", "string without zero bytes expected, got string"}}) {
            const std::string call = "UserData.instance():" + member + "(" + argument + tail;
            const std::string error = run(call);
            EXPECT_NE(error.find("bad argument 2.000000 to '"), std::string::npos) << call << ": " << error;
            EXPECT_NE(error.find(got), std::string::npos) << call << ": " << error;
        }
    }
    EXPECT_EQ(eval("return UserData.instance():getWornCostume()"), "ninja");
    EXPECT_EQ(eval("return UserData.instance():getMissionTier('a')"), "1");
}

TEST_F(GameBindingsTest, HostileValuesNeverCrashTheGameClasses) {
    openStores();
    start();
    const HostileReport report =
        runHostileTable(L, {
                               {"GameEngine", "function() return g_engine end"},
                               {"MainGame", "function() return MainGame() end",
                                "function(g) g_engine:getRoot():spawn(g, {}) g:destroy() purge() end"},
                               {"UserData", "function() return UserData.instance() end"},
                               {"GameOptions", "function() return GameOptions.instance() end"},
                           });
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GT(report.members, 60) << report.calls << " calls, " << report.mustRaise << " had to raise";
    // Only the entries every class shares are written by hand.
    for (const std::string& member : report.unsigned_members) {
        const std::string name = member.substr(member.find(':') + 1);
        EXPECT_TRUE(name == "__eq" || name.rfind("_is", 0) == 0) << member;
    }
}

}  // namespace
}  // namespace kr::test
