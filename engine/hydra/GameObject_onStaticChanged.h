#pragma once
// Sent to a game object whose static flag changed.

#include "engine/hydra/Message.h"

namespace engine::hydra {

class GameObject_onStaticChanged : public Message {
    KR_CLASS(GameObject_onStaticChanged, Message)

    explicit GameObject_onStaticChanged(bool isStatic) : m_static(isStatic) {}

    [[nodiscard]] bool isStatic() const { return m_static; }

private:
    bool m_static;
};

}  // namespace engine::hydra
