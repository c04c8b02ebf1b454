#pragma once
// Sent to a skeleton's own game object (not its descendants) when a control was started: an animation, or a
// frozen pose (named "controlled_pose"). It carries the animation's name and the handle that play or
// crossfade returned.

#include <cstdint>
#include <string>
#include <utility>

#include "engine/hydra/Message.h"

namespace engine::hydra {

class SkeletonComponent_onAnimationStarted : public Message {
    KR_CLASS(SkeletonComponent_onAnimationStarted, Message)

    SkeletonComponent_onAnimationStarted() = default;
    SkeletonComponent_onAnimationStarted(std::string name, std::int32_t handle)
        : m_name(std::move(name)), m_handle(handle) {}

    [[nodiscard]] const std::string& getName() const { return m_name; }
    [[nodiscard]] std::int32_t getHandle() const { return m_handle; }

private:
    std::string m_name;
    std::int32_t m_handle = -1;
};

}  // namespace engine::hydra
