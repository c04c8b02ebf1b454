#pragma once
// Sent to each object of a contact between two solid colliders (or two sensors) when it stopped
// touching: the other object, its collider and the receiver's own collider. A collider whose body
// went with the contact reads invalid.

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/Message.h"
#include "engine/hydra/box2d/Collider.h"

namespace engine::hydra::box2d {

class CollisionEnd : public Message {
    KR_CLASS(CollisionEnd, Message)

    CollisionEnd() = default;
    CollisionEnd(const GameObjectHandle& other, const Collider& collider, const Collider& ownedCollider)
        : m_other(other), m_collider(collider), m_owned_collider(ownedCollider) {}

    [[nodiscard]] const GameObjectHandle& getOther() const { return m_other; }
    // The other object's collider.
    [[nodiscard]] const Collider& getCollider() const { return m_collider; }
    // The receiver's own collider.
    [[nodiscard]] const Collider& getOwnedCollider() const { return m_owned_collider; }

private:
    GameObjectHandle m_other;
    Collider m_collider;
    Collider m_owned_collider;
};

}  // namespace engine::hydra::box2d
