#pragma once
// Sent to the object of a sensor when the last collider pair of another object stopped touching it
// during the world step.

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/Message.h"

namespace engine::hydra::box2d {

class TriggerExit : public Message {
    KR_CLASS(TriggerExit, Message)

    TriggerExit() = default;
    explicit TriggerExit(const GameObjectHandle& other) : m_other(other) {}

    [[nodiscard]] const GameObjectHandle& getOther() const { return m_other; }

private:
    GameObjectHandle m_other;
};

}  // namespace engine::hydra::box2d
