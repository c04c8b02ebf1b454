#pragma once

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/input/InputEvent.h"

namespace engine {
class Camera;
}

namespace engine::input {

// An event at a place of the screen, in normalised coordinates: (-0.5, -0.5) is the bottom-left
// corner, (0.5, 0.5) the top-right.
class NormalizedScreenLocationEvent : public InputEvent {
    KR_CLASS(NormalizedScreenLocationEvent, InputEvent)
    ~NormalizedScreenLocationEvent() override;

    [[nodiscard]] const Vector2<float>& getLocation() const { return m_location; }
    void setLocation(const Vector2<float>& location) { m_location = location; }
    // The location in the world of `camera`; the zero vector without a camera.
    [[nodiscard]] Vector3<float> getLocation(const Camera* camera) const;
    // Where the event was when it was queued.
    [[nodiscard]] const Vector2<float>& getQueuedLocation() const { return m_queued_location; }
    void setQueuedLocation(const Vector2<float>& location) { m_queued_location = location; }

protected:
    Vector2<float> m_location;
    Vector2<float> m_queued_location;
    bool m_flag = false;  // kept for producers; nothing in the engine reads it
};

}  // namespace engine::input
