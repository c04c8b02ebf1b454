#pragma once
// A touch lives across frames, from its start to its end, and its producer updates it in place:
// made in TouchUnknown, set to TouchStart with its location and queued; the engine's purge after
// the first dispatch moves it to Touching; the producer sets TouchEnd or TouchCancelled when the
// finger lifts, and the purge after that dispatch deletes it.

#include <cstdint>

#include "engine/math/Vector2.h"
#include "engine/scene/input/NormalizedScreenLocationEvent.h"

namespace engine::input {

class TouchEvent : public NormalizedScreenLocationEvent {
    KR_CLASS(TouchEvent, NormalizedScreenLocationEvent)

    enum Type : std::int32_t {
        TouchStart = 0,
        Touching = 1,
        TouchEnd = 2,
        TouchCancelled = 3,
        TouchUnknown = 4
    };

    TouchEvent();
    ~TouchEvent() override;

    // Ages the touch only while it is moving.
    void update(float dt) override;

    [[nodiscard]] std::int32_t getType() const { return m_type; }
    void setType(std::int32_t type) { m_type = type; }
    // The location at the end of the previous frame.
    [[nodiscard]] const Vector2<float>& getLastLocation() const { return m_last_location; }
    void setLastLocation(const Vector2<float>& location) { m_last_location = location; }
    [[nodiscard]] std::int32_t getTaps() const { return m_taps; }
    void setTaps(std::int32_t taps) { m_taps = taps; }

private:
    std::int32_t m_type = TouchUnknown;
    Vector2<float> m_last_location;
    std::int32_t m_taps = 0;
};

}  // namespace engine::input
