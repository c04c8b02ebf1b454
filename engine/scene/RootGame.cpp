#include "engine/scene/RootGame.h"

KR_CLASS_IMPL(engine::RootGame, engine::Game, "engine::RootGame")

namespace engine {

RootGame::RootGame() = default;
RootGame::~RootGame() = default;

void RootGame::initialize() {
    Game::initialize();
    m_engine = nullptr;
}

}  // namespace engine
