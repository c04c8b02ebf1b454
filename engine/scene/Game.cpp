/*
 * Keeps each game linked to its parent game, child games and cameras, and uses these links to
 * gather renderables and route input. The links are plain pointers that own nothing, so creation,
 * a change of owner, destruction and deletion each have to keep both ends in step. Input passes
 * through a game's own handler, then its script, then its child games, all working on the same
 * event set.
 */
#include "engine/scene/Game.h"

#include <algorithm>

#include "engine/renderer/Renderable.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CameraRenderable.h"
#include "engine/scene/ScriptHook.h"
#include "engine/scene/input/InputEventSet.h"

KR_CLASS_IMPL(engine::Game, engine::ActorBase, "engine::Game")

namespace engine {

Game::Game() = default;

Game::~Game() {
    // Normally everything below has left already (the purge deletes children first); a game
    // deleted directly must not leave pointers to itself behind.
    if (m_parent_game != nullptr) {
        m_parent_game->removeChildGame(this);
    }
    for (Game* child : m_child_games) {
        child->m_parent_game = nullptr;
    }
    for (Camera* camera : m_cameras) {
        camera->m_game = nullptr;
    }
}

void Game::initialize() {
    ActorBase::initialize();
    m_parent_game = nullptr;
}

void Game::created() {
    ActorBase::created();
    m_parent_game = getGame();
    if (m_parent_game != nullptr) {
        m_parent_game->addChildGame(this);
    }
}

void Game::setOwner(ActorBase* owner) {
    // The owner is changed first, because getGame() is asked next for the game that goes with the
    // new owner.
    ActorBase::setOwner(owner);
    Game* const game = getGame();
    if (m_parent_game != nullptr && m_parent_game != game) {
        m_parent_game->removeChildGame(this);
    }
    if (game != nullptr) {
        // May repeat a registration already made; addChildGame ignores duplicates, so a game does
        // not get its input or drawing twice.
        game->addChildGame(this);
    }
    m_parent_game = game;
}

void Game::destroy() {
    if (m_parent_game != nullptr) {
        // Leaving the parent's list at once, before deletion, takes the game out of input routing
        // and rendering.
        m_parent_game->removeChildGame(this);
    }
    m_parent_game = nullptr;
    ActorBase::destroy();
}

void Game::addChildGame(Game* game) {
    if (game != nullptr &&
        std::find(m_child_games.begin(), m_child_games.end(), game) == m_child_games.end()) {
        m_child_games.push_back(game);
    }
}

void Game::removeChildGame(Game* game) {
    const auto found = std::find(m_child_games.begin(), m_child_games.end(), game);
    if (found != m_child_games.end()) {
        m_child_games.erase(found);
    }
}

void Game::addCamera(Camera* camera) {
    if (camera != nullptr && std::find(m_cameras.begin(), m_cameras.end(), camera) == m_cameras.end()) {
        m_cameras.push_back(camera);
    }
}

void Game::removeCamera(Camera* camera) {
    const auto found = std::find(m_cameras.begin(), m_cameras.end(), camera);
    if (found != m_cameras.end()) {
        m_cameras.erase(found);
    }
}

void Game::collectRenderables(std::vector<renderer::Renderable*>& list) {
    for (Camera* camera : m_cameras) {
        // A hidden camera or one without a scene adds nothing, and one without a renderable is
        // passed over.
        if (camera->isHidden() || camera->getScene() == nullptr) {
            continue;
        }
        if (renderer::Renderable* const renderable = camera->getRenderable()) {
            list.push_back(renderable);
        }
    }
}

void Game::handleInputEvents(input::InputEventSet& /*events*/, float /*dt*/) {}

void Game::onInputEvents(input::InputEventSet& events, float dt) {
    if (isDestroyed() || events.empty()) {
        return;
    }
    // Factors multiply down the tree: with 0.5 in both parent and child, 0.04 becomes 0.02 here
    // and 0.01 in the child.
    const float scaled = dt * getDeltaTimeFactor();
    handleInputEvents(events, scaled);
    // The handler may have destroyed this game or used up the events, so both are tested again
    // before the script is called.
    if (isDestroyed() || events.empty()) {
        return;
    }
    if (hasLua()) {
        callScriptMethod(getLua(), "onInputEvents", this, &events, scaled);
        if (isDestroyed()) {
            return;
        }
    }
    if (events.empty()) {
        return;
    }
    // A child that leaves the list while the events are routed (destroyed by a handler) only
    // shortens it; the index is checked again for every child.
    for (std::size_t i = m_child_games.size(); i-- > 0;) {
        // The walk starts with the child added last. With three children, if the one at index 2
        // removes itself and another, index 1 is skipped and index 0 still gets the events.
        if (i < m_child_games.size()) {
            m_child_games[i]->onInputEvents(events, scaled);
        }
    }
}

}  // namespace engine
