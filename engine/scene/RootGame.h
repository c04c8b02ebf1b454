#pragma once
// The top of the game tree, made and destroyed by the engine; every actor below finds its engine
// through it. Copies of the engine share the tree, so the root may outlive the engine that made it:
// it then answers no engine.

#include "engine/core/Watched.h"
#include "engine/scene/Game.h"

namespace engine {

class RootGame : public Game {
    KR_CLASS(RootGame, Game)

    RootGame();
    ~RootGame() override;

    void initialize() override;
    [[nodiscard]] Engine* getEngine() const override { return m_engine.get(); }
    void setEngine(Engine* engine);

private:
    Watched<Engine> m_engine;
};

}  // namespace engine
