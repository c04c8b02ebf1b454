/*
 * Gives hovering a class of its own, with no state beyond the inherited screen locations.
 */
#pragma once

#include "engine/scene/input/NormalizedScreenLocationEvent.h"

namespace engine::input {

class MouseHoverEvent : public NormalizedScreenLocationEvent {
    KR_CLASS(MouseHoverEvent, NormalizedScreenLocationEvent)
    ~MouseHoverEvent() override;
};

}  // namespace engine::input
