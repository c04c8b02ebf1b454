/*
 * Narrows the input of a window game to a set with at most one touch, then runs the base routing
 * on that set. Whether a starting touch is still in the set afterwards decides if the game keeps
 * it.
 */
#include "engine/scene/SingleTouchWindowGame.h"

#include "engine/scene/input/TouchEvent.h"

KR_CLASS_IMPL(engine::SingleTouchWindowGame, engine::WindowGame, "engine::SingleTouchWindowGame")

namespace engine {

SingleTouchWindowGame::SingleTouchWindowGame() = default;
SingleTouchWindowGame::~SingleTouchWindowGame() = default;

void SingleTouchWindowGame::initialize() {
    WindowGame::initialize();
    m_active_touch.reset();
}

void SingleTouchWindowGame::onInputEvents(input::InputEventSet& events, float dt) {
    input::TouchEvent* active = m_active_touch.get();
    m_filtered_events.clear();
    for (input::InputEvent* event : events) {
        auto* const touch = input::TouchEvent::fast_cast(event);
        if (touch == nullptr) {
            m_filtered_events.insert(event);
            continue;
        }
        if (active == nullptr && touch->getType() == input::TouchEvent::TouchStart) {
            active = touch;
            m_active_touch = Watched<input::TouchEvent>(touch);
            break;
        }
    }
    if (active != nullptr) {
        // A held touch is passed on in each call, even when the caller's set does not contain it.
        m_filtered_events.insert(active);
    }
    WindowGame::onInputEvents(m_filtered_events, dt);
    // Handlers consume events; they never delete them, so the touch is still there.
    if (active == nullptr) {
        return;
    }
    if (active->getType() == input::TouchEvent::TouchStart && m_filtered_events.contains(active)) {
        // Nothing in the game took it: it stays for the games handled after this one.
        m_active_touch.reset();
        return;
    }
    // The touch now belongs to this game, so it is hidden from later games even if no handler
    // consumed it this time, such as a move that nobody wanted.
    events.erase(active);
    const std::int32_t type = active->getType();
    if (type == input::TouchEvent::TouchEnd || type == input::TouchEvent::TouchCancelled) {
        // Released after the handlers have seen the end, so that the next start can be claimed.
        m_active_touch.reset();
    }
}

}  // namespace engine
