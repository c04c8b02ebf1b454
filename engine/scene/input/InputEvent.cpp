#include "engine/scene/input/InputEvent.h"

#include "engine/core/IdGenerator.h"
#include "engine/scene/Camera.h"

KR_CLASS_IMPL(engine::input::InputEvent, engine::class_base, "engine::input::InputEvent")
KR_CLASS_IMPL(engine::input::FrameEvent, engine::input::InputEvent, "engine::input::FrameEvent")
KR_CLASS_IMPL(engine::input::NormalizedScreenLocationEvent, engine::input::InputEvent,
              "engine::input::NormalizedScreenLocationEvent")
KR_CLASS_IMPL(engine::input::MouseHoverEvent, engine::input::NormalizedScreenLocationEvent,
              "engine::input::MouseHoverEvent")
KR_CLASS_IMPL(engine::input::ScrollWheelEvent, engine::input::InputEvent, "engine::input::ScrollWheelEvent")
KR_CLASS_IMPL(engine::input::KeyEvent, engine::input::InputEvent, "engine::input::KeyEvent")
KR_CLASS_IMPL(engine::input::KeyModifierState, engine::class_base, "engine::input::KeyModifierState")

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

FrameEvent::~FrameEvent() = default;
NormalizedScreenLocationEvent::~NormalizedScreenLocationEvent() = default;
MouseHoverEvent::~MouseHoverEvent() = default;
ScrollWheelEvent::~ScrollWheelEvent() = default;
KeyEvent::~KeyEvent() = default;
KeyModifierState::~KeyModifierState() = default;

Vector3<float> NormalizedScreenLocationEvent::getLocation(const Camera* camera) const {
    if (camera == nullptr) {
        return {};
    }
    return camera->screenToWorld(m_location);
}

}  // namespace engine::input
