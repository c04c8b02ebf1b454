/*
 * Defines the class information that places mouse events under TouchEvent, and the destructor.
 */
#include "engine/scene/input/MouseEvent.h"

KR_CLASS_IMPL(engine::input::MouseEvent, engine::input::TouchEvent, "engine::input::MouseEvent")

namespace engine::input {

MouseEvent::~MouseEvent() = default;

}  // namespace engine::input
