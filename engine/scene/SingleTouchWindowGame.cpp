#include "engine/scene/SingleTouchWindowGame.h"

#include "engine/scene/Engine.h"
#include "engine/scene/input/TouchEvent.h"

KR_CLASS_IMPL(engine::SingleTouchWindowGame, engine::WindowGame, "engine::SingleTouchWindowGame")

namespace engine {

SingleTouchWindowGame::SingleTouchWindowGame() = default;
SingleTouchWindowGame::~SingleTouchWindowGame() = default;

void SingleTouchWindowGame::initialize() {
    WindowGame::initialize();
    m_active_touch = nullptr;
    m_active_touch_id = 0;
}

bool SingleTouchWindowGame::activeTouchAlive(const input::InputEventSet& events) const {
    const Engine* const engine = getEngine();
    const bool known =
        engine != nullptr ? engine->hasInputEvent(m_active_touch) : events.contains(m_active_touch);
    // Known by address; the id tells a new event at a reused address from the touch itself.
    return known && m_active_touch->getId() == m_active_touch_id;
}

void SingleTouchWindowGame::onInputEvents(input::InputEventSet& events, float dt) {
    if (m_active_touch != nullptr && !activeTouchAlive(events)) {
        m_active_touch = nullptr;
    }
    m_filtered_events.clear();
    for (input::InputEvent* event : events) {
        auto* const touch = input::TouchEvent::fast_cast(event);
        if (touch == nullptr) {
            m_filtered_events.insert(event);
            continue;
        }
        if (m_active_touch == nullptr && touch->getType() == input::TouchEvent::TouchStart) {
            m_active_touch = touch;
            m_active_touch_id = touch->getId();
            break;
        }
    }
    if (m_active_touch != nullptr) {
        m_filtered_events.insert(m_active_touch);
    }
    WindowGame::onInputEvents(m_filtered_events, dt);
    if (m_active_touch == nullptr) {
        return;
    }
    if (m_active_touch->getType() == input::TouchEvent::TouchStart &&
        m_filtered_events.contains(m_active_touch)) {
        // Nothing in the game took it: it stays for the games handled after this one.
        m_active_touch = nullptr;
        return;
    }
    events.erase(m_active_touch);
    const std::int32_t type = m_active_touch->getType();
    if (type == input::TouchEvent::TouchEnd || type == input::TouchEvent::TouchCancelled) {
        m_active_touch = nullptr;
    }
}

}  // namespace engine
