#pragma once
// Sent to the object of a sensor when the first collider pair of another object started touching it.

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/Message.h"

namespace engine::hydra::box2d {

class TriggerEnter : public Message {
    KR_CLASS(TriggerEnter, Message)

    TriggerEnter() = default;
    explicit TriggerEnter(const GameObjectHandle& other) : m_other(other) {}

    [[nodiscard]] const GameObjectHandle& getOther() const { return m_other; }

private:
    GameObjectHandle m_other;
};

}  // namespace engine::hydra::box2d
