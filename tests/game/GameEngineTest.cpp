#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "game/GameEngine.h"
#include "game/MultiUserStorageBackend.h"
#include "tests/game/GameFixture.h"

namespace kr::test {
namespace {

using GameEngineTest = GameFixture;

constexpr const char* kLifecycle = R"(
    local M = {}
    function M.bindEngine(e, extra)
        note('bindEngine ' .. tostring(GameEngine.exact_cast(e) ~= nil) .. ' ' .. tostring(rawequal(e, g_engine))
             .. ' ' .. tostring(e:_isOwned()) .. ' ' .. tostring(extra))
        e.lua = M
    end
    function M.initialize(self, e) note('initialize ' .. tostring(rawequal(self, M) and rawequal(e, g_engine))) end
    function M.created(self, e) note('created ' .. tostring(e:getRoot() ~= nil)) end
    function M.destroy(self, e) note('destroy') end
)";

// The module is found as a global (a module written with module()) or as what require kept; it gets
// the engine itself, then the engine's own lifecycle calls its table.
TEST_F(GameEngineTest, TheModuleReceivesTheEngineAndThenTheLifecycle) {
    for (const char* form : {"engine = M", "return M"}) {
        SCOPED_TRACE(form);
        clearNotes();
        ASSERT_EQ(run("engine = nil package.loaded.engine = nil"), "");
        const std::string module = std::string(kLifecycle) + form;
        if (std::string(form) == "engine = M") {
            ASSERT_EQ(run(module), "");
            ASSERT_EQ(run("package.loaded.engine = true"), "");
        } else {
            define(module);
        }
        start();
        EXPECT_TRUE(engine.moduleError().empty()) << engine.moduleError();
        engine.destroy();
        EXPECT_EQ(notes(), (std::vector<std::string>{"bindEngine true true false nil", "initialize true",
                                                     "created true", "destroy"}));
        // The engine shut the state down: the next case needs it again.
        reinitialize();
    }
}

// A module that is missing, has no bindEngine or fails in it: nothing is called, the engine starts.
TEST_F(GameEngineTest, AModuleThatCannotBeBoundLeavesTheEngineStarting) {
    {
        const dbg::PrintCapture capture;
        start();
        EXPECT_NE(engine.moduleError().find("engine"), std::string::npos) << engine.moduleError();
        EXPECT_NE(engine.getRoot(), nullptr);
    }
    engine.destroy();
    reinitialize();
    define("return { bindEngine = 5 }");
    start();
    EXPECT_TRUE(engine.moduleError().empty());
    EXPECT_TRUE(engine.getLua().empty());
    engine.destroy();
    reinitialize();
    define(
        "return { bindEngine = function(e) e.lua = { initialize = function() note('initialize') end } "
        "error('refused') end }");
    const dbg::PrintCapture capture;
    start();
    EXPECT_TRUE(capture.contains("refused")) << testing::PrintToString(capture.messages());
    EXPECT_EQ(notes(), std::vector<std::string>{"initialize"});
    EXPECT_NE(engine.getRoot(), nullptr);
}

constexpr const char* kListeners = R"(
    local M = {}
    function M.bindEngine(e) e.lua = M end
    function M.activeUserChanged(self, e, extra)
        note('changed ' .. tostring(rawequal(self, M)) .. ' ' .. tostring(GameEngine.exact_cast(e) ~= nil)
             .. ' ' .. tostring(rawequal(e, g_engine)) .. ' ' .. tostring(e:_isOwned())
             .. ' ' .. tostring(rawequal(e:getRoot(), g_engine:getRoot())) .. ' ' .. tostring(extra)
             .. ' ' .. UserData.instance().coins)
    end
    function M.advertisementAwardRecieved(self, e, currency, amount, extra)
        note('award ' .. tostring(rawequal(self, M)) .. ' ' .. tostring(e:_isOwned()) .. ' ' .. currency .. ' '
             .. type(amount) .. ' ' .. amount .. ' ' .. tostring(extra))
    end
    return M
)";

// The network's reports of the player as a table: the scripts hear of a change only when the data
// they see changed (the store's answer), with their table and a copy of the engine of their own.
TEST_F(GameEngineTest, ThePlayerChangeReachesTheScriptsWhenTheDataChanged) {
    openStores();
    define(kListeners);
    engine.activeUserChanged("P", "");  // before start-up gave the engine its store: nothing
    start();
    ASSERT_TRUE(notes().empty());
    game::UserData::instance()->setCoins(7);
    struct Report {
        const char* player;
        const char* previous;
        std::vector<std::string> notes;
        std::int32_t setCoins;
    };
    const std::string same = "changed true true false true true nil ";
    const std::vector<Report> reports = {
        {"", "", {}, 7},               // still anonymous
        {"P", "", {}, 8},              // P takes the anonymous progress over: the same data
        {"P", "", {}, 9},              // the same player again
        {"Q", "P", {same + "0"}, 20},  // another player
        {"", "Q", {same + "0"}, 30},   // signed out: the anonymous store, empty
        {"P", "", {same + "9"}, 10},   // P has a store of their own
    };
    for (const Report& report : reports) {
        SCOPED_TRACE(std::string(report.player) + " after " + report.previous);
        clearNotes();
        engine.activeUserChanged(report.player, report.previous);
        EXPECT_EQ(notes(), report.notes);
        game::UserData::instance()->setCoins(report.setCoins);
    }
    collectGarbage();
}

TEST_F(GameEngineTest, AnAdRewardReachesTheScripts) {
    define(kListeners);
    engine.advertisementAwardRecieved("coins", 5);  // no script table yet: nothing
    start();
    engine.advertisementAwardRecieved("coins", 0);
    engine.advertisementAwardRecieved("jade", 4000000000U);
    EXPECT_EQ(notes(), (std::vector<std::string>{"award true true coins number 0 nil",
                                                 "award true true jade number 4000000000 nil"}));
    // A failing script is reported and the engine goes on.
    ASSERT_EQ(run("g_engine.lua.advertisementAwardRecieved = function() error('no reward') end"), "");
    const dbg::PrintCapture capture;
    engine.advertisementAwardRecieved("coins", 1);
    engine.advertisementAwardRecieved("coins", 1);
    const std::vector<std::string> messages = capture.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("no reward") != std::string::npos; }),
              2);
}

}  // namespace
}  // namespace kr::test
