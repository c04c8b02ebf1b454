#pragma once
// A game with a widget root window, which sees the game's input before the game itself.

#include "engine/scene/Game.h"

namespace engine {

class RootWindow;

class WindowGame : public Game {
    KR_CLASS(WindowGame, Game)

    WindowGame();
    ~WindowGame() override;

    void created() override;
    void onInputEvents(input::InputEventSet& events, float dt) override;

    // Null before `created` and once the window has been deleted.
    [[nodiscard]] RootWindow* getWindow() const;

protected:
    // The window `created` brings to life under the game.
    [[nodiscard]] virtual std::unique_ptr<RootWindow> makeRootWindow();

private:
    ActorLink m_root_window;
};

}  // namespace engine
