#pragma once
// A window game that owns one touch at a time. A touch becomes the game's own when something in
// the game (its window, its script or a child game) consumes it in the frame in which it starts;
// from then on only this game sees it, until it ends or is cancelled.

#include "engine/core/Watched.h"
#include "engine/scene/WindowGame.h"
#include "engine/scene/input/InputEventSet.h"

namespace engine {

namespace input {
class TouchEvent;
}

class SingleTouchWindowGame : public WindowGame {
    KR_CLASS(SingleTouchWindowGame, WindowGame)

    SingleTouchWindowGame();
    ~SingleTouchWindowGame() override;

    void initialize() override;
    void onInputEvents(input::InputEventSet& events, float dt) override;

    [[nodiscard]] input::TouchEvent* getActiveTouch() const { return m_active_touch.get(); }

private:
    input::InputEventSet m_filtered_events;
    // Watched: the engine deletes ended touches, and a touch whose end this game never saw must not
    // be read afterwards.
    Watched<input::TouchEvent> m_active_touch;
};

}  // namespace engine
