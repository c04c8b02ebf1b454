#pragma once
// A window game that owns one touch at a time. A touch becomes the game's own when something in
// the game (its window, its script or a child game) consumes it in the frame in which it starts;
// from then on only this game sees it, until it ends or is cancelled.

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

    [[nodiscard]] input::TouchEvent* getActiveTouch() const { return m_active_touch; }

private:
    // Whether the active touch is still an event the engine knows; the engine deletes ended
    // touches, and a touch whose end this game never saw must not be read afterwards.
    [[nodiscard]] bool activeTouchAlive(const input::InputEventSet& events) const;

    input::InputEventSet m_filtered_events;
    input::TouchEvent* m_active_touch = nullptr;
    std::int32_t m_active_touch_id = 0;
};

}  // namespace engine
