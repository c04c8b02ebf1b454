#pragma once
// Sent to a game object when its particle emitter has finished, just before the object is destroyed
// for it.

#include <memory>
#include <utility>

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/Message.h"

namespace engine::pyro {
class PyroEmitter;
}

namespace engine::hydra::pyro {

class PyroEmitterCompleteMessage : public Message {
    KR_CLASS(PyroEmitterCompleteMessage, Message)

    PyroEmitterCompleteMessage() = default;
    PyroEmitterCompleteMessage(GameObjectHandle object, std::shared_ptr<engine::pyro::PyroEmitter> emitter)
        : m_object(object), m_emitter(std::move(emitter)) {}

    [[nodiscard]] const GameObjectHandle& getObject() const { return m_object; }
    [[nodiscard]] const std::shared_ptr<engine::pyro::PyroEmitter>& getEmitter() const { return m_emitter; }

private:
    GameObjectHandle m_object;
    std::shared_ptr<engine::pyro::PyroEmitter> m_emitter;
};

}  // namespace engine::hydra::pyro
