#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/World.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/scene/input/InputEvent.h"
#include "engine/scene/input/InputEventSet.h"
#include "engine/storage/SecureFileStorageBackend.h"
#include "game/FriendScoreListCache.h"
#include "game/GameBindings.h"
#include "game/MultiUserStorageBackend.h"
#include "game/NinjaWorld.h"
#include "tests/game/GameFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace kr::test {
namespace {

using GameBindingsTest = GameFixture;

// A created world that scripts see as "world".
class GameObjectBindingsTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        world = std::make_unique<engine::hydra::World>();
        world->initialize();
        world->created();
        krlb::push(L, world.get());
        lua_setglobal(L, "world");
    }

    void TearDown() override {
        world.reset();
        GameFixture::TearDown();
    }

    [[nodiscard]] engine::hydra::GameObjectHandle handle(const char* global) {
        lua_getglobal(L, global);
        const engine::hydra::GameObjectHandle found =
            krlb::check<const engine::hydra::GameObjectHandle&>(L, -1);
        lua_pop(L, 1);
        return found;
    }

    std::unique_ptr<engine::hydra::World> world;
};

// A handle kept past its object's end, whose slot a new object took since, must not reach the newcomer
// through any of the position members.
TEST_F(GameObjectBindingsTest, AStaleHandleIsRefusedAndTheNewcomerStaysPut) {
    ASSERT_EQ(run(R"(
        old = world:createGameObject()
        old.position = v3f(1, 2, 3)
        old:destroy()
        newcomer = world:createGameObject()
        newcomer.position = v3f(7, 8, 9)
    )"),
              "");
    ASSERT_EQ(handle("old").slot(), handle("newcomer").slot()) << "the fixture needs the slot taken again";
    ASSERT_NE(handle("old").serial(), handle("newcomer").serial());
    for (const char* access : {"old.x = 5", "old.y = 5", "old.z = 5", "old.position = v3f(5, 5, 5)",
                               "old.temp_position = v3f(5, 5, 5)", "return old.x", "return old.y",
                               "return old.z", "return old.position", "return old.temp_position",
                               "return old.temp_world_position", "return old.lua", "return old.box2d_lua"}) {
        const std::string error = run(access);
        EXPECT_NE(error.find("bad argument 1.000000 to '"), std::string::npos) << access << ": " << error;
        EXPECT_NE(error.find("GameObjectHandle of a live object expected, got GameObjectHandle"),
                  std::string::npos)
            << access << ": " << error;
    }
    EXPECT_EQ(eval("local p = newcomer.position return p.x .. ' ' .. p.y .. ' ' .. p.z"), "7 8 9");
    // The same for a handle whose world is gone, and for an empty handle.
    world.reset();
    EXPECT_NE(run("return newcomer.x").find("GameObjectHandle of a live object expected"), std::string::npos);
    EXPECT_NE(run("GameObjectHandle().z = 1").find("GameObjectHandle of a live object expected"),
              std::string::npos);
}

TEST_F(GameObjectBindingsTest, PositionsAsScriptsSeeThem) {
    ASSERT_EQ(run(R"(
        parent = world:createGameObject()
        parent.position = v3f(1, 2, 3)
        child = parent:spawn()
        child.x = 10
        child.y = -0.5
        child.z = 2.25
        copy = child.position
        copy.x = 99
    )"),
              "");
    // The world position is the parent's plus the child's own: neither turns nor scales.
    expectResults({
        {"return child.x .. ' ' .. child.y .. ' ' .. child.z", "10 -0.5 2.25"},
        {"return copy:_isOwned() and not copy:_isConst()", "true"},
        {"local w = child.temp_world_position return w.x .. ' ' .. w.y .. ' ' .. w.z", "11 1.5 5.25"},
        {"local t = child.temp_position return t.x .. ' ' .. t.y .. ' ' .. t.z", "10 -0.5 2.25"},
        {"local t = child.temp_position return t:_isConst() and not t:_isOwned()", "true"},
        {"child.temp_position = v3f(4, 5, 6) return child.x .. ' ' .. child.y .. ' ' .. child.z", "4 5 6"},
        // A const view is a vector to copy from as any other.
        {"child.position = parent.temp_position return child.x .. ' ' .. child.y .. ' ' .. child.z", "1 2 3"},
        // An object without a transform gets one at the first read.
        {"local p = world:createGameObject().position return p.x .. ' ' .. p.y .. ' ' .. p.z", "0 0 0"},
    });
}

// Four slots, shared by both temporary members: the fifth read reuses the first's slot. The ring
// outlives script states, so the slots keep counting from wherever earlier tests left them.
TEST_F(GameObjectBindingsTest, TemporaryPositionsComeFromARingOfFour) {
    ASSERT_EQ(run(R"(
        objects = {}
        for i = 1, 5 do
            objects[i] = world:createGameObject()
            objects[i].x = i
        end
        seen = {}
        for i = 1, 4 do seen[i] = objects[i].temp_position end
    )"),
              "");
    expectResults({
        {"return seen[1].x .. seen[2].x .. seen[3].x .. seen[4].x", "1234"},
        {"seen[5] = objects[5].temp_world_position return seen[1].x .. seen[2].x .. seen[3].x .. seen[4].x",
         "5234"},
        {"local again = objects[2].temp_position return seen[2].x .. again.x", "22"},
        // A slot is one script value: reads make none of their own.
        {"return rawequal(seen[1], seen[5]) and not rawequal(seen[1], seen[2])", "true"},
    });
}

TEST_F(GameObjectBindingsTest, TheScriptTablesOfTheBehaviours) {
    ASSERT_EQ(run(R"(
        plain = world:createGameObject()
        scripted = world:createGameObject()
        behaviour = {}
        scripted:addComponent(LuaBehavior.class_info(), behaviour)
    )"),
              "");
    expectResults({
        {"return plain.lua == nil and plain.box2d_lua == nil", "true"},
        {"return rawequal(scripted.lua, behaviour)", "true"},
        {"return scripted.box2d_lua", "nil"},
    });
}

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

// Every member of the player's data and options, written by a script, read back by a script after
// the records were made anew over the same files. Each value differs from its default. The count is
// that of the members: 9 int properties, 8 family numbers, 2 family flags, 7 flags, 3 flags only ever
// set, 3 counters, the first start-up, the worn costume and the 2 options.
TEST_F(GameBindingsTest, EveryKeyAScriptWritesIsThereAfterReopening) {
    constexpr const char* kMembers = R"(
        local d, o = UserData.instance(), GameOptions.instance()
        local members = {}
        local ints = {example_property = 11, hiscore = 16777217, hicoins = 13, gems = 14, coins = 15,
                      total_coins_spent = 16, total_coins_acquired = -17, total_jade_spent = 18,
                      total_jade_acquired = 2147483647}
        for key, value in pairs(ints) do
            members[#members + 1] = {key, function(v) d[key] = v end, function() return d[key] end, value}
        end
        local function pair(name, get, set, value, ...)
            local id = select('#', ...) > 0 and ... or nil
            members[#members + 1] = {name .. (id or ''),
                function(v) if id then d[set](d, id, v) else d[set](d, v) end end,
                function() if id then return d[get](d, id) end return d[get](d) end, value}
        end
        for i, family in ipairs({'MissionTier', 'MissionProgress', 'UpgradeRank', 'MissionOrdering'}) do
            pair(family, 'get' .. family, 'set' .. family, 20 + i, 'dash')
            pair(family, 'get' .. family, 'set' .. family, 30 + i, 'jump')
        end
        pair('QueuedPowerup', 'getQueuedPowerup', 'setQueuedPowerup', true, 'magnet')
        pair('OwnedCostume', 'getOwnedCostume', 'setOwnedCostume', true, 'samurai')
        for _, flag in ipairs({'FBPostPermissionsRequested', 'FBPostPermissionsGranted', 'TutorialViewed',
                               'InteractiveTutorialViewed', 'TutorialComplete', 'LeftHanded'}) do
            pair(flag, 'get' .. flag, 'set' .. flag, true)
        end
        pair('IAPWarning', 'hasSeenIAPWarning', 'setHasSeenIAPWarning', true)
        pair('RewardGiven', 'getRewardGiven', 'setRewardGiven', true)
        pair('LoginRewardGiven', 'getLoginRewardGiven', 'setLoginRewardGiven', true)
        pair('CoinDoubler', 'getCoinDoublerActivated', 'activateCoinDoubler', true)
        pair('TotalRunsCompleted', 'getTotalRunsCompleted', 'setTotalRunsCompleted', 41)
        pair('TotalRunsStarted', 'getTotalRunsStarted', 'setTotalRunsStarted', 42)
        pair('StoreVisits', 'getStoreVisits', 'setStoreVisits', 43)
        pair('FirstStartup', 'getFirstStartup', 'setFirstStartup', 1712345678.25)
        pair('WornCostume', 'getWornCostume', 'setWornCostume', 'samurai')
        for _, option in ipairs({'sound_on', 'music_on'}) do
            members[#members + 1] = {option, function(v) o[option] = v end, function() return o[option] end, false}
        end
    )";
    openStores();
    ASSERT_EQ(run(std::string(kMembers) + R"(
        for _, m in ipairs(members) do
            assert(m[3]() ~= m[4], m[1] .. ' already holds its value')
            m[2](m[4])
        end
    )"),
              "");
    game::UserData::destroyInstance();
    game::GameOptions::destroyInstance();
    openStores();
    EXPECT_EQ(eval(std::string(kMembers) + R"(
        local wrong = {}
        for _, m in ipairs(members) do
            if m[3]() ~= m[4] then wrong[#wrong + 1] = m[1] .. '=' .. tostring(m[3]()) end
        end
        return #members .. ' ' .. table.concat(wrong, ' '))"),
              "36 ");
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

class FriendScoreBindingsTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        startSocialServices();
        game::FriendScoreListCache::instance().rebuild({});
        ASSERT_EQ(run("list = FriendScoreListCache.get() list:loadCachedScores()"), "");
    }
    void TearDown() override {
        game::FriendScoreListCache::instance().rebuild({});
        GameFixture::TearDown();
    }
};

TEST_F(FriendScoreBindingsTest, TheScoreTableTakesAsManyEntriesAsAsked) {
    // The friend cache's five friends, none with a score yet, in its order.
    for (const auto& [count, expected] : std::vector<std::pair<std::string, std::string>>{
             {"2.7", "1facebook 2facebook"},
             {"5", "1facebook 2facebook 3facebook 1gamecenter 7gamecenter"},
             {"1e300", "1facebook 2facebook 3facebook 1gamecenter 7gamecenter"},
             {"", ""},
             {"0.9", ""},
             {"-3", ""},
             {"0/0", ""},
             {"-1/0", ""}}) {
        const std::string code = "local t = list:buildFriendScoresLuaTable(" + count + R"() local ids = {}
            for i, e in ipairs(t) do ids[i] = e.person.personId .. e.person.providerId end
            local n = 0 for _ in pairs(t) do n = n + 1 end
            assert(n == #ids) return table.concat(ids, ' '))";
        EXPECT_EQ(eval(code), expected) << count;
    }
}

// A score is a signed 32-bit number widened with its sign into the unsigned field; past that range
// it is clamped. The expected texts are the doubles nearest the unsigned values (2^64 - 1 rounds to
// 2^64).
TEST_F(FriendScoreBindingsTest, ScoresAreThirtyTwoBitNumbersWidenedWithTheirSign) {
    for (const auto& [score, expected] :
         std::vector<std::pair<std::string, std::string>>{{"7", "7"},
                                                          {"3.9", "3"},
                                                          {"2147483647", "2147483647"},
                                                          {"5e9", "2147483647"},
                                                          {"1/0", "2147483647"},
                                                          {"-1", "18446744073709551616"},
                                                          {"-3.9", "18446744073709551616"},
                                                          {"-2147483648", "18446744071562067968"},
                                                          {"-5e9", "18446744071562067968"},
                                                          {"0/0", "0"},
                                                          {"'12'", "12"}}) {
        EXPECT_EQ(eval("local e = list:buildFriendScoresLuaTable(1)[1] e.score = " + score +
                       " return string.format('%.0f', e.score)"),
                  expected)
            << score;
    }
}

// The entries are the list's own, shared: a score set through one reaches every later table, and an
// entry a script keeps outlives the list it came from.
TEST_F(FriendScoreBindingsTest, EntriesAreSharedWithTheList) {
    ASSERT_EQ(run(R"(
        kept = list:buildFriendScoresLuaTable(5)
        kept[2].score = 40
        kept[1].person = kept[5].person
    )"),
              "");
    game::FriendScoreListCache::instance().rebuild({});
    collectGarbage();
    expectResults({
        {"return list:buildFriendScoresLuaTable(5)[1]", "nil"},
        {"return kept[2].score .. kept[2].person.personId .. kept[1].person.personId", "4027"},
        {"kept[1].person = nil return kept[1].person", "nil"},
    });
    ASSERT_EQ(run("list:loadCachedScores()"), "");
    // A new list: the kept entries belong to the old one.
    EXPECT_EQ(eval("return list:buildFriendScoresLuaTable(1)[1].score"), "0");
    for (const char* value : {"5", "'x'", "{}", "list", "v3f(1, 2, 3)"}) {
        const std::string error = run(std::string("kept[1].person = ") + value);
        EXPECT_NE(error.find("bad argument 2.000000 to '"), std::string::npos) << value << ": " << error;
    }
}

TEST_F(GameObjectBindingsTest, HostileValuesNeverCrashTheGameClasses) {
    openStores();
    startSocialServices();
    start();
    // The run's behaviours live on objects of a created run world, which registers them.
    auto run_world = std::make_unique<game::NinjaWorld>();
    run_world->addComponentSystem(std::make_unique<engine::hydra::Box2DComponentSystem>());
    run_world->initialize();
    run_world->created();
    krlb::push(L, run_world.get());
    lua_setglobal(L, "nw");
    const auto behaviour = [](const char* cls) {
        return std::string("function() local o = nw:createGameObject() return o:addComponent(") + cls +
               ".class_info(), {}), o end";
    };
    ASSERT_EQ(run("FriendScoreListCache.get():loadCachedScores()"), "");
    const HostileReport report = runHostileTable(
        L, {
               {"GameEngine", "function() return g_engine end"},
               {"MainGame", "function() return MainGame() end",
                "function(g) g_engine:getRoot():spawn(g, {}) g:destroy() purge() end"},
               {"UserData", "function() return UserData.instance() end"},
               {"GameOptions", "function() return GameOptions.instance() end"},
               {"GameObjectHandle", "function() return world:createGameObject() end"},
               {"FriendScoreListCache", "function() return FriendScoreListCache.get() end"},
               {"FriendScoreEntry",
                "function() return FriendScoreListCache.get():buildFriendScoresLuaTable(1)[1] end"},
               {"NinjaWorld", "function() return NinjaWorld() end"},
               {"NativeCameraComponent", behaviour("NativeCameraComponent")},
               {"NativeNinjaComponent", behaviour("NativeNinjaComponent")},
               {"FlyingBoost", behaviour("FlyingBoost")},
               {"Coin", behaviour("Coin")},
               {"NativeBox2DCoinComponent", behaviour("NativeBox2DCoinComponent")},
               {"Structure", behaviour("Structure")},
               {"EnemySpawner", behaviour("EnemySpawner")},
               {"NativeEnemyBehavior", behaviour("NativeEnemyBehavior")},
           });
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GT(report.members, 90) << report.calls << " calls, " << report.mustRaise << " had to raise";
    // Only the entries every class shares, and the entity core's own handle members, are written by
    // hand: every member the game adds declares what it takes.
    const std::vector<std::string> additions = {
        "x",         "y",  "z",  "position", "temp_position", "temp_position=", "temp_world_position", "lua",
        "box2d_lua", "x=", "y=", "z=",       "position="};
    // The run's classes inherit the engine's hand-written members of worlds and behaviours; the
    // members they add are typed, but for the world's constructor, which charges the world as the
    // engine's own world constructors do.
    const std::vector<std::string> run_members = {"paused=",
                                                  "setup",
                                                  "enterIntro",
                                                  "activate",
                                                  "removeTarget",
                                                  "deactivate",
                                                  "reactivate",
                                                  "shake",
                                                  "construct",
                                                  "restoreTerrainColliders",
                                                  "predictLandingDepth",
                                                  "setAnchor",
                                                  "setActive",
                                                  "queueExit",
                                                  "exitGracefully",
                                                  "setSpringProperties",
                                                  "magnetize",
                                                  "forceDouble",
                                                  "reassignTarget",
                                                  "createFrontDecoration",
                                                  "createSideDecoration",
                                                  "addWaitingEnemy",
                                                  "exact_cast",
                                                  "fast_cast",
                                                  "class_info"};
    const std::vector<std::string> run_classes = {"NinjaWorld",
                                                  "NativeCameraComponent",
                                                  "NativeNinjaComponent",
                                                  "FlyingBoost",
                                                  "Coin",
                                                  "NativeBox2DCoinComponent",
                                                  "Structure",
                                                  "EnemySpawner",
                                                  "NativeEnemyBehavior"};
    for (const std::string& member : report.unsigned_members) {
        const std::size_t cut = member.find_first_of(":.(");
        const std::string cls = member.substr(0, cut);
        const std::string name = member.substr(std::min(cut + 1, member.size()));
        if (cls == "GameObjectHandle") {
            EXPECT_EQ(std::find(additions.begin(), additions.end(), name), additions.end()) << member;
            continue;
        }
        if (std::find(run_classes.begin(), run_classes.end(), cls) != run_classes.end()) {
            EXPECT_TRUE(member == "NinjaWorld()" ||
                        std::find(run_members.begin(), run_members.end(), name) == run_members.end())
                << member;
            continue;
        }
        EXPECT_TRUE(name == "__eq" || name.rfind("_is", 0) == 0) << member;
    }
    run_world.reset();
}

TEST_F(GameBindingsTest, TheRunsWorldAsScriptsSeeIt) {
    ASSERT_EQ(run("w = NinjaWorld()"), "");
    expectResults({
        {"return w:_isOwned() and BasicWorld.fast_cast(w) ~= nil and World.fast_cast(w) ~= nil", "true"},
        {"return NinjaWorld.exact_cast(w) ~= nil and NinjaWorld.exact_cast(BasicWorld()) == nil", "true"},
        {"return NativeBox2DCoinComponent.fast_cast(w)", "nil"},
    });
    lua_getglobal(L, "w");
    game::NinjaWorld& world = krlb::check<game::NinjaWorld&>(L, -1);
    lua_pop(L, 1);
    ASSERT_EQ(run("w.paused = true"), "");
    EXPECT_TRUE(world.isPaused());
    ASSERT_EQ(run("w.paused = nil"), "");
    EXPECT_FALSE(world.isPaused());
    // Write only.
    EXPECT_NE(run("return w.paused"), "");
}

// The world hands itself to its script as the run world it is, and a script that drops the last
// value of a world it made, during the world's own call, must not delete the world under the call:
// the rest of the frame's events are still walked (ASan reports a use after free otherwise).
TEST_F(GameBindingsTest, AWorldDroppedByItsScriptDuringItsCallLivesOnUntilTheCallEnds) {
    ASSERT_EQ(run(R"(
        w = NinjaWorld()
        kinds = {}
        gone = setmetatable({}, {__mode = 'v'})
        gone[1] = w
        scene = { unknownInputEvents = function(self, world, set)
            kinds[#kinds + 1] = tostring(NinjaWorld.exact_cast(world) ~= nil) .. ':' .. set:size()
            w = nil
            world = nil
            collectgarbage()
            collectgarbage()
        end }
    )"),
              "");
    lua_getglobal(L, "w");
    game::NinjaWorld& world = krlb::check<game::NinjaWorld&>(L, -1);
    lua_pop(L, 1);
    lua_getglobal(L, "scene");
    world.setLua(krlb::Ref::fromStack(L, -1));
    lua_pop(L, 1);
    engine::input::InputEvent first;
    engine::input::InputEvent second;
    engine::input::InputEventSet set;
    set.insert(&first);
    set.insert(&second);
    world.handleInputEvents(set, 1.0F / 60.0F);
    EXPECT_EQ(eval("return table.concat(kinds, ' ')"), "true:2 true:2");
    // Once the call is over the world is the collector's.
    collectGarbage();
    collectGarbage();
    EXPECT_EQ(eval("return gone[1]"), "nil");
}

}  // namespace
}  // namespace kr::test
