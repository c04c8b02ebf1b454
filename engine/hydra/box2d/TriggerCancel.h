#pragma once
// Sent to the object of a sensor when the last collider pair of another object stopped touching it
// outside the world step: a body went, or its type changed.

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/Message.h"

namespace engine::hydra::box2d {

class TriggerCancel : public Message {
    KR_CLASS(TriggerCancel, Message)

    TriggerCancel() = default;
    explicit TriggerCancel(const GameObjectHandle& other) : m_other(other) {}

    [[nodiscard]] const GameObjectHandle& getOther() const { return m_other; }

private:
    GameObjectHandle m_other;
};

}  // namespace engine::hydra::box2d
