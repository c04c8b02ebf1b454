/*
 * Spawns the root window under the game and passes input events first to that window, then to the
 * base game.
 */
#include "engine/scene/WindowGame.h"

#include "engine/scene/RootWindow.h"
#include "engine/scene/input/InputEventSet.h"

KR_CLASS_IMPL(engine::WindowGame, engine::Game, "engine::WindowGame")

namespace engine {

WindowGame::WindowGame() = default;
WindowGame::~WindowGame() = default;

std::unique_ptr<RootWindow> WindowGame::makeRootWindow() {
    return std::make_unique<RootWindow>();
}

void WindowGame::created() {
    // Precedes the base call, so getWindow already works during Game::created.
    m_root_window = ActorLink(spawnWithDefaults(this, makeRootWindow()));
    Game::created();
}

RootWindow* WindowGame::getWindow() const {
    return static_cast<RootWindow*>(m_root_window.get());
}

void WindowGame::onInputEvents(input::InputEventSet& events, float dt) {
    if (isDestroyed() || events.empty()) {
        return;
    }
    RootWindow* const window = getWindow();
    if (window != nullptr && !window->isDestroyed()) {
        // The window gets time scaled by the game's factor; the base game below gets the plain dt.
        window->routeInput(events, dt * getDeltaTimeFactor());
    }
    Game::onInputEvents(events, dt);
}

}  // namespace engine
