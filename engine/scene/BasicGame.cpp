/*
 * Spawns a plain actor as the scene root before WindowGame::created runs, and keeps a link to it.
 */
#include "engine/scene/BasicGame.h"

KR_CLASS_IMPL(engine::BasicGame, engine::WindowGame, "engine::BasicGame")

namespace engine {

BasicGame::BasicGame() = default;
BasicGame::~BasicGame() = default;

void BasicGame::created() {
    m_scene = ActorLink(spawnWithDefaults(this, std::make_unique<ActorBase>()));
    WindowGame::created();
}

}  // namespace engine
