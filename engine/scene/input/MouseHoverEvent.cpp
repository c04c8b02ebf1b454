/*
 * Defines the class information that places hover events under the screen location events, and the
 * destructor.
 */
#include "engine/scene/input/MouseHoverEvent.h"

KR_CLASS_IMPL(engine::input::MouseHoverEvent, engine::input::NormalizedScreenLocationEvent,
              "engine::input::MouseHoverEvent")

namespace engine::input {

MouseHoverEvent::~MouseHoverEvent() = default;

}  // namespace engine::input
