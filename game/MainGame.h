#pragma once
// The game's top-level game, which scripts make: a basic game with a clock of unpaused play and the
// flags the scripts keep of a run (quit, game over, paused). The clock stops while the game is paused
// or over; quitting alone does not stop it.

#include "engine/scene/BasicGame.h"

namespace game {

class MainGame : public engine::BasicGame {
    KR_CLASS(MainGame, engine::BasicGame)

    MainGame();
    ~MainGame() override;

    // Clears the flags and the clock.
    void initialize() override;
    // The actor's step (actions, texture animation, the script's "tick"), then the clock.
    void tick(float dt) override;

    // Deletes the destroyed actors of this game's subtree.
    virtual void purgeDestroyed();
    // Paused or over.
    [[nodiscard]] virtual bool isHalted() const;

    [[nodiscard]] bool getQuit() const { return m_quit; }
    void setQuit(bool quit) { m_quit = quit; }
    [[nodiscard]] bool getGameOver() const { return m_game_over; }
    void setGameOver(bool over) { m_game_over = over; }
    [[nodiscard]] bool getPaused() const { return m_paused; }
    void setPaused(bool paused) { m_paused = paused; }
    // Seconds of unpaused play.
    [[nodiscard]] float getGameTime() const { return m_game_time; }

private:
    bool m_quit = false;
    bool m_game_over = false;
    float m_game_time = 0.0F;
    bool m_paused = false;
};

}  // namespace game
