/*
 * Converts the event's screen location to world space through whichever camera the caller passes;
 * nothing is cached, so a moved camera gives a new answer each call.
 */
#include "engine/scene/input/NormalizedScreenLocationEvent.h"

#include "engine/scene/Camera.h"

KR_CLASS_IMPL(engine::input::NormalizedScreenLocationEvent, engine::input::InputEvent,
              "engine::input::NormalizedScreenLocationEvent")

namespace engine::input {

NormalizedScreenLocationEvent::~NormalizedScreenLocationEvent() = default;

Vector3<float> NormalizedScreenLocationEvent::getLocation(const Camera* camera) const {
    if (camera == nullptr) {
        return {};
    }
    return camera->screenToWorld(m_location);
}

}  // namespace engine::input
