#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/storage/StorageBackend.h"
#include "game/GameEngine.h"
#include "game/GameOptions.h"
#include "game/MultiUserStorageBackend.h"
#include "game/UserData.h"
#include "shell/DemoPackages.h"
#include "shell/GameStartup.h"
#include "tests/support/DemoPackages.h"
#include "tests/support/ProgramFolders.h"

namespace {

// The module "engine" in any of the bundle's three packages makes them the game's; the script state
// later decides whether it may load (a module of the unguarded package may not, and the run says so).
// Each case mounts packages of its own over the last, whose module must not count for it.
TEST(GameStartup, ThePackagesHoldTheGameWhenOneHoldsTheModuleEngine) {
    kr::test::ProgramFolders folders;
    const struct {
        const char* folder;
        std::vector<kr::test::ExtraFile> files;
        bool game;
    } cases[] = {
        {"demo", {}, false},
        {"text", {{"scripts", "engine.lua", "return {}"}}, true},
        {"compiled", {{"scripts", "engine.luc", "compiled"}}, true},
        {"unguarded", {{"assets", "engine.lua", "return {}"}}, true},
        {"elsewhere", {{"scripts", "game/engine.lua", "return {}"}}, false},
    };
    for (const auto& c : cases) {
        const std::string packages = kr::test::demoPackages(folders.dir(), c.folder, "return {}", c.files);
        ASSERT_TRUE(shell::DemoPackages::mount(engine::iPhoneDeviceInfo::instance(), packages).empty());
        EXPECT_EQ(shell::GameStartup::packagesHoldGame(), c.game) << c.folder;
    }
}

// The stores open with the start-up and go with it, the engine's pointer with them.
TEST(GameStartup, TheStoresLiveAsLongAsTheStartUp) {
    kr::test::ProgramFolders folders;
    {
        const shell::GameStartup startup;
        ASSERT_NE(game::UserData::instance(), nullptr);
        ASSERT_NE(game::GameOptions::instance(), nullptr);
        auto* players = dynamic_cast<game::MultiUserStorageBackend*>(&game::UserData::instance()->backend());
        ASSERT_NE(players, nullptr);
        EXPECT_EQ(players->baseDirectory(), "userdata_game");
        game::GameEngine::instance().setStorageBackend(players);
        game::UserData::instance()->setGems(3);
        game::GameOptions::instance()->setMusicOn(false);
        int installed = 0;
        // Without an "ads" service the root view controller is installed at once.
        startup.showStartupInterstitial([&installed] { ++installed; });
        EXPECT_EQ(installed, 1);
    }
    EXPECT_EQ(game::UserData::instance(), nullptr);
    EXPECT_EQ(game::GameOptions::instance(), nullptr);
    EXPECT_EQ(game::GameEngine::instance().getStorageBackend(), nullptr);
    const shell::GameStartup again;
    EXPECT_EQ(game::UserData::instance()->getGems(), 3);
    EXPECT_FALSE(game::GameOptions::instance()->isMusicOn());
}

}  // namespace
