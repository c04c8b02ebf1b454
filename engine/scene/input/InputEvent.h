#pragma once
// Input events as producers queue them in the engine: each takes the next id of the input events'
// own counter (from 1), so every walk over a set of events visits them oldest first. The engine an
// event is queued in owns it from then on; whoever else holds it (a script, a copy of the engine's
// queue) can tell when it is gone.

#include <cstdint>

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"
#include "krlb/Ref.h"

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

}  // namespace engine::input
