/*
 * Checks the game actor's clock, its three flags and the purging of its children. The actors are
 * spawned from script, found again from C++ by their class, and then driven frame by frame, so
 * both sides of the binding are seen to share one state. The last part of the clock test uses a
 * game object of its own that never enters the engine's tree.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/MainGame.h"
#include "tests/game/GameFixture.h"

namespace kr::test {
namespace {

using MainGameTest = GameFixture;

// A script's game under every combination of the flags: its script "tick" runs each frame, and the
// clock stops while the game is paused or over, never for quitting.
TEST_F(MainGameTest, TheClockRunsOnlyWhileTheGameIsNeitherPausedNorOver) {
    start();
    ASSERT_EQ(run(R"(
        game = g_engine:getRoot():spawn(MainGame(), {})
        game.lua = { tick = function(self, g, dt) note('tick') end }
    )"),
              "");
    auto* game = game::MainGame::exact_cast(engine.findGameByType(game::MainGame::staticClassInfo()));
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(eval("return tostring(game.quit) .. tostring(game.game_over) .. tostring(game.paused) .. "
                   "game:getGameTime()"),
              "falsefalsefalse0");
    struct Case {
        const char* flags;
        bool advances;
        bool halted;
    };
    const std::vector<Case> cases = {
        {"game.paused = false game.game_over = false game.quit = false", true, false},
        {"game.paused = true", false, true},
        {"game.paused = false game.game_over = true", false, true},
        {"game.game_over = false game.quit = true", true, false},
        {"game.quit = true game.paused = true game.game_over = true", false, true},
        {"game.paused = false game.game_over = false game.quit = false", true, false},
    };
    double expected = 0.0;
    // Flags carry over from case to case, because a case sets only those it names. The second one
    // pauses a game that is neither over nor quitting.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(run(c.flags), "");
        clearNotes();
        for (int frame = 0; frame < 3; ++frame) {
            // The step is 1/32 second, exact in binary, so the sum gathers no rounding error:
            // three running cases of three frames give 0.28125.
            step(0.03125);
            if (c.advances) {
                expected += 0.03125;
            }
        }
        EXPECT_EQ(notes().size(), 3U);
        EXPECT_EQ(game->isHalted(), c.halted);
        EXPECT_NEAR(game->getGameTime(), expected, 1e-6);
        // Multiples of 1/32 up to this sum need five decimals at most, and std::to_string writes
        // six, so the text loses nothing. Passing it through eval gives both sides the same
        // formatting.
        EXPECT_EQ(eval("return game:getGameTime()"), eval("return " + std::to_string(game->getGameTime())));
    }
    EXPECT_DOUBLE_EQ(expected, 0.03125 * 9);
    // A game's start clears the flags and the clock.
    game::MainGame fresh;
    fresh.setPaused(true);
    fresh.setQuit(true);
    fresh.setGameOver(true);
    fresh.initialize();
    EXPECT_FALSE(fresh.getPaused());
    EXPECT_FALSE(fresh.getQuit());
    EXPECT_FALSE(fresh.getGameOver());
    EXPECT_EQ(fresh.getGameTime(), 0.0F);
}

TEST_F(MainGameTest, PurgingDeletesTheDestroyedActorsOfItsSubtree) {
    start();
    ASSERT_EQ(run(R"(
        game = g_engine:getRoot():spawn(MainGame(), {})
        gone = game:spawn(ActorBase(), {label = 'gone'})
        kept = game:spawn(ActorBase(), {label = 'kept'})
        gone:destroy()
    )"),
              "");
    auto* game = game::MainGame::exact_cast(engine.findGameByType(game::MainGame::staticClassInfo()));
    ASSERT_NE(game, nullptr);
    // The destroyed actor still counts as owned until the purge, which is why exactly one fewer is
    // expected afterwards.
    const std::size_t before = game->getNumOwned();
    game->purgeDestroyed();
    EXPECT_EQ(game->getNumOwned(), before - 1);
    expectResults({{"return kept.label", "kept"}});
}

}  // namespace
}  // namespace kr::test
