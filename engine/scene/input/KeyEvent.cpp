/*
 * Defines the class information that ties key events to InputEvent, and the destructor.
 */
#include "engine/scene/input/KeyEvent.h"

KR_CLASS_IMPL(engine::input::KeyEvent, engine::input::InputEvent, "engine::input::KeyEvent")

namespace engine::input {

KeyEvent::~KeyEvent() = default;

}  // namespace engine::input
