#pragma once
// Sent to a game object after one of its components has been removed (and detached).

#include "engine/hydra/Message.h"

namespace engine::hydra {

class GameObject_onComponentRemoved : public Message {
    KR_CLASS(GameObject_onComponentRemoved, Message)

    explicit GameObject_onComponentRemoved(const casting::class_info* componentClass)
        : m_component_class(componentClass) {}

    [[nodiscard]] const casting::class_info* getComponentClass() const { return m_component_class; }

private:
    const casting::class_info* m_component_class;
};

}  // namespace engine::hydra
