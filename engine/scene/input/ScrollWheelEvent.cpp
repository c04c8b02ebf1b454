/*
 * Defines the class information that ties scroll wheel events to InputEvent, and the destructor.
 */
#include "engine/scene/input/ScrollWheelEvent.h"

KR_CLASS_IMPL(engine::input::ScrollWheelEvent, engine::input::InputEvent, "engine::input::ScrollWheelEvent")

namespace engine::input {

ScrollWheelEvent::~ScrollWheelEvent() = default;

}  // namespace engine::input
