/*
 * Defines the class information that ties this event to InputEvent, and its destructor.
 */
#include "engine/scene/input/FrameEvent.h"

KR_CLASS_IMPL(engine::input::FrameEvent, engine::input::InputEvent, "engine::input::FrameEvent")

namespace engine::input {

FrameEvent::~FrameEvent() = default;

}  // namespace engine::input
