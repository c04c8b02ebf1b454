#pragma once

#include <cstdint>

#include "engine/scene/input/InputEvent.h"

namespace engine::input {

class KeyEvent : public InputEvent {
    KR_CLASS(KeyEvent, InputEvent)
    ~KeyEvent() override;

    static constexpr std::int32_t kReleased = 1;  // deleted by the engine after its dispatch

    std::int32_t m_state = 0;
    std::int32_t m_key_code = 0;
};

}  // namespace engine::input
