#include "engine/scene/input/InputEvent.h"

#include "engine/core/IdGenerator.h"

KR_CLASS_IMPL(engine::input::InputEvent, engine::class_base, "engine::input::InputEvent")

namespace engine::input {

namespace {
// Main thread only, like every producer of events.
IdGenerator g_event_ids;
}  // namespace

InputEvent::InputEvent() : m_id(g_event_ids.next()) {}
InputEvent::~InputEvent() = default;

void InputEvent::update(float dt) {
    m_duration += dt;
}

}  // namespace engine::input
