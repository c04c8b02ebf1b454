#pragma once

#include "engine/scene/input/InputEvent.h"

namespace engine::input {

// Deleted by the engine after the dispatch it was queued for.
class FrameEvent : public InputEvent {
    KR_CLASS(FrameEvent, InputEvent)
    ~FrameEvent() override;
};

}  // namespace engine::input
