/*
 * Keeps a watched reference to the engine; initialize clears it, so setEngine has to come after
 * initialize.
 */
#include "engine/scene/RootGame.h"

#include "engine/scene/Engine.h"

KR_CLASS_IMPL(engine::RootGame, engine::Game, "engine::RootGame")

namespace engine {

RootGame::RootGame() = default;
RootGame::~RootGame() = default;

void RootGame::initialize() {
    Game::initialize();
    m_engine.reset();
}

void RootGame::setEngine(Engine* engine) {
    m_engine = Watched<Engine>(engine);
}

}  // namespace engine
