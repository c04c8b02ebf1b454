#pragma once

#include "engine/math/Vector2.h"
#include "engine/scene/input/InputEvent.h"

namespace engine::input {

// Deleted by the engine after the dispatch it was queued for.
class ScrollWheelEvent : public InputEvent {
    KR_CLASS(ScrollWheelEvent, InputEvent)
    ~ScrollWheelEvent() override;

    Vector2<float> m_delta;
};

}  // namespace engine::input
