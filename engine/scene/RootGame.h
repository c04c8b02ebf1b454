#pragma once
// The top of the game tree, made and destroyed by the engine; every actor below finds its engine
// through it.

#include "engine/scene/Game.h"

namespace engine {

class RootGame : public Game {
    KR_CLASS(RootGame, Game)

    RootGame();
    ~RootGame() override;

    void initialize() override;
    [[nodiscard]] Engine* getEngine() const override { return m_engine; }
    void setEngine(Engine* engine) { m_engine = engine; }

private:
    Engine* m_engine = nullptr;
};

}  // namespace engine
