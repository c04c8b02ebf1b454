/*
 * Replaces the base ageing without calling it, so the dispatches of a touch's start and end add
 * nothing to its duration.
 */
#include "engine/scene/input/TouchEvent.h"

KR_CLASS_IMPL(engine::input::TouchEvent, engine::input::NormalizedScreenLocationEvent,
              "engine::input::TouchEvent")

namespace engine::input {

TouchEvent::TouchEvent() = default;
TouchEvent::~TouchEvent() = default;

void TouchEvent::update(float dt) {
    if (m_type == Touching) {
        m_duration += dt;
    }
}

}  // namespace engine::input
