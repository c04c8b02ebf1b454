/*
 * Adds a play clock to the basic game: initialize resets it with the flags, and tick advances it.
 */
#include "game/MainGame.h"

KR_CLASS_IMPL(game::MainGame, engine::BasicGame, "game::MainGame")

namespace game {

MainGame::MainGame() = default;
MainGame::~MainGame() = default;

void MainGame::initialize() {
    engine::BasicGame::initialize();
    m_quit = false;
    m_game_over = false;
    m_game_time = 0.0F;
    m_paused = false;
}

void MainGame::tick(float dt) {
    engine::ActorBase::tick(dt);
    // Tested after the actor's step, so a pause set during that step already holds back this dt.
    if (!m_game_over && !m_paused) {
        m_game_time += dt;
    }
}

void MainGame::purgeDestroyed() {
    engine::ActorBase::purgeDestroyed();
}

bool MainGame::isHalted() const {
    return m_paused || m_game_over;
}

}  // namespace game
