#pragma once
// Sent to a game object and all its descendants (depth-first) before the object moves to another
// owner. Either owner may be null (a root).

#include "engine/hydra/Message.h"

namespace engine::hydra {

class GameObject;

class GameObject_onWillChangeHierarchy : public Message {
    KR_CLASS(GameObject_onWillChangeHierarchy, Message)

    GameObject_onWillChangeHierarchy(GameObject* object, GameObject* oldOwner, GameObject* newOwner)
        : m_object(object), m_old_owner(oldOwner), m_new_owner(newOwner) {}

    [[nodiscard]] GameObject* getObject() const { return m_object; }
    [[nodiscard]] GameObject* getOldOwner() const { return m_old_owner; }
    [[nodiscard]] GameObject* getNewOwner() const { return m_new_owner; }

private:
    GameObject* m_object;
    GameObject* m_old_owner;
    GameObject* m_new_owner;
};

}  // namespace engine::hydra
