/*
 * Adds a button number, 0 by default, to the state and ageing of a touch.
 */
#pragma once

#include <cstdint>

#include "engine/scene/input/TouchEvent.h"

namespace engine::input {

class MouseEvent : public TouchEvent {
    KR_CLASS(MouseEvent, TouchEvent)
    ~MouseEvent() override;

    std::int32_t m_button = 0;
};

}  // namespace engine::input
