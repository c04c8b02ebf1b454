#pragma once
// Sent to a skeleton's own game object (not its descendants) when a control's local clock passed an
// entry of its animation's event track: the animation's name, the entry's text and the handle that
// play or crossfade returned.

#include <cstdint>
#include <string>
#include <utility>

#include "engine/hydra/Message.h"

namespace engine::hydra {

class SkeletonComponent_onAnimationEvent : public Message {
    KR_CLASS(SkeletonComponent_onAnimationEvent, Message)

    SkeletonComponent_onAnimationEvent() = default;
    SkeletonComponent_onAnimationEvent(std::string name, std::string event, std::int32_t handle)
        : m_name(std::move(name)), m_event(std::move(event)), m_handle(handle) {}

    [[nodiscard]] const std::string& getName() const { return m_name; }
    [[nodiscard]] const std::string& getEvent() const { return m_event; }
    [[nodiscard]] std::int32_t getHandle() const { return m_handle; }

private:
    std::string m_name;
    std::string m_event;
    std::int32_t m_handle = -1;
};

}  // namespace engine::hydra
