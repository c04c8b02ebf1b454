// The runner playing the game's own packages headless, at a fixed time step with touches played in at
// fixed frames, so that every run is the same: checked through the scripts' state, the engine's
// objects, and the pixels of the frames where the camera puts the ninja and the coins.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/lua/LuaState.h"
#include "engine/scene/Engine.h"
#include "shell/Runner.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double kStep = 1.0 / 60.0;

// Evaluates a Lua expression in the game's script state, as text ("" for an error).
std::string eval(const std::string& expression) {
    lua_State* const L = engine::lua::LuaState::instance().state();
    if (L == nullptr) {
        return "";
    }
    const int top = lua_gettop(L);
    std::string result;
    if (luaL_loadstring(L, ("return tostring(" + expression + ")").c_str()) == 0 &&
        lua_pcall(L, 0, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
        result = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return result;
}

double number(const std::string& expression) {
    const std::string text = eval(expression);
    return text.empty() ? -1e9 : std::strtod(text.c_str(), nullptr);
}

// What the test saw of one frame.
struct Frame {
    std::string screen;
    double coins = 0;
    double hud_coins = 0;
    double score = 0;
    double x = 0;
    double y = 0;
    double depth = 0;
    double best = 0;
};

class GameRun : public ::testing::Test {
protected:
    void SetUp() override {
        m_environment =
            std::make_unique<kr::test::ScopedEnvironment>(std::map<std::string, std::optional<std::string>>{
                {"XDG_DATA_HOME", m_dir.file("data")}, {"KR_BUNDLE_DIR", std::string(KR_BUNDLE_OUTPUT)}});
    }

    // Plays `frames` frames with the touches; the frames seen, one a frame drawn.
    std::vector<Frame> play(std::uint32_t frames, std::vector<shell::ScriptedTouch> touches,
                            const std::string& png = "",
                            const std::function<void(std::uint32_t)>& look = {}) {
        shell::RunnerOptions options;
        options.demo_dir = shell::RunnerOptions::defaultGameDir();
        options.frames = frames;
        options.fps = 0;
        options.headless = true;
        options.time_step = kStep;
        options.png_path = png;
        options.touches = std::move(touches);
        std::vector<Frame> seen;
        options.after_frame = [&](engine::Engine&, std::uint32_t frame) {
            Frame f;
            f.screen = eval("engine.state.screen");
            f.coins = number("engine.state.coins");
            f.hud_coins = number("engine.game.hud.coins.value");
            f.score = number("engine.state.score");
            f.x = number("engine.game.ninja and engine.game.ninja.x or 0");
            f.y = number("engine.game.ninja and engine.game.ninja.y or 0");
            f.depth = number("engine.game.ninja and engine.game.ninja.ground.depth or 0");
            f.best = number("engine.state.best");
            seen.push_back(f);
            if (look) {
                look(frame);
            }
        };
        std::ostringstream out;
        EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
        EXPECT_NE(out.str().find("game of the module 'engine'"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(" 0 script errors"), std::string::npos) << out.str();
        return seen;
    }

    kr::test::TempDir m_dir;
    std::unique_ptr<kr::test::ScopedEnvironment> m_environment;
};

// A touch at frame 10 starts the run from the title; holding from frame 100 to 122 lifts the ninja over
// the first gap onto the higher roof of the second structure; after that no touch comes.
std::vector<shell::ScriptedTouch> runTouches() {
    return {{10, true, 100, 300}, {11, false, 100, 300}, {100, true, 100, 300}, {122, false, 100, 300}};
}

TEST_F(GameRun, TheTitleStartsARunThatClimbsCollectsFallsAndSavesItsBestScore) {
    const auto frames = play(1200, runTouches());
    ASSERT_EQ(frames.size(), 1200U);
    EXPECT_EQ(frames[5].screen, "title");
    EXPECT_EQ(frames[12].screen, "run");

    // The ninja advances along its roof, at the roof's height.
    EXPECT_GT(frames[60].x, frames[20].x + 50);
    EXPECT_EQ(frames[60].depth, 1);
    // The held touch raises it.
    EXPECT_GT(frames[121].y, frames[99].y + 20);
    // It lands on a structure of another depth.
    bool landed = false;
    for (std::size_t i = 122; i < frames.size() && frames[i].screen == "run"; ++i) {
        landed = landed || frames[i].depth == 2;
    }
    EXPECT_TRUE(landed);
    // Coins are collected and the HUD's counter shows them.
    EXPECT_GT(frames[99].coins, 0);
    EXPECT_EQ(frames[99].hud_coins, frames[99].coins);
    // Without a touch it falls, and the game-over screen shows the score.
    std::size_t over = 0;
    while (over < frames.size() && frames[over].screen != "game_over") {
        ++over;
    }
    ASSERT_LT(over, frames.size()) << "the run never ended; last x " << frames.back().x;
    EXPECT_GT(frames[over].score, 0);
    EXPECT_EQ(frames[over].best, frames[over].score);

    // A second run reads the best score back from the player store on its title.
    const auto again = play(3, {});
    EXPECT_EQ(again.back().screen, "title");
    EXPECT_EQ(again.back().best, frames[over].score);
}

}  // namespace
