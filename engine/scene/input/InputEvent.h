#pragma once
// Input events as producers queue them in the engine: each takes the next id of the input events'
// own counter (from 1), so every walk over a set of events visits them oldest first. The engine an
// event is queued in owns it from then on; whoever else holds it (a script, a copy of the engine's
// queue) can tell when it is gone.

#include <cstdint>

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "krlb/Ref.h"

namespace engine {
class Camera;
}

namespace engine::input {

class InputEvent : public class_base, public LifeTracked {
    KR_CLASS(InputEvent, class_base)

    InputEvent();
    InputEvent(const InputEvent&) = delete;
    InputEvent& operator=(const InputEvent&) = delete;
    ~InputEvent() override;

    // Ages the event by the frame time; the engine calls it once per dispatch.
    virtual void update(float dt);

    [[nodiscard]] std::int32_t getId() const { return m_id; }
    [[nodiscard]] float getDuration() const { return m_duration; }
    [[nodiscard]] const krlb::Ref& getLua() const { return m_lua; }
    void setLua(krlb::Ref table) { m_lua = std::move(table); }

protected:
    float m_duration = 0.0F;

private:
    std::int32_t m_id;
    krlb::Ref m_lua;
};

// Deleted by the engine after the dispatch it was queued for.
class FrameEvent : public InputEvent {
    KR_CLASS(FrameEvent, InputEvent)
    ~FrameEvent() override;
};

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

class MouseHoverEvent : public NormalizedScreenLocationEvent {
    KR_CLASS(MouseHoverEvent, NormalizedScreenLocationEvent)
    ~MouseHoverEvent() override;
};

// Deleted by the engine after the dispatch it was queued for.
class ScrollWheelEvent : public InputEvent {
    KR_CLASS(ScrollWheelEvent, InputEvent)
    ~ScrollWheelEvent() override;

    Vector2<float> m_delta;
};

class KeyEvent : public InputEvent {
    KR_CLASS(KeyEvent, InputEvent)
    ~KeyEvent() override;

    static constexpr std::int32_t kReleased = 1;  // deleted by the engine after its dispatch

    std::int32_t m_state = 0;
    std::int32_t m_key_code = 0;
};

class KeyModifierState : public class_base {
    KR_CLASS(KeyModifierState, class_base)
    ~KeyModifierState() override;

    std::uint32_t m_modifiers = 0;
};

}  // namespace engine::input
