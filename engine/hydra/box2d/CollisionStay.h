#pragma once
// Sent to both objects of a touching contact between two solid colliders for every manifold point
// that persisted through the step (approach velocity 0): the other object, its collider, the
// receiver's own collider and the contact point. Both colliders read invalid once their bodies are
// gone.

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/Message.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/Collision.h"

namespace engine::hydra::box2d {

class CollisionStay : public Message {
    KR_CLASS(CollisionStay, Message)

    CollisionStay() = default;
    CollisionStay(const GameObjectHandle& other, const Collider& collider, const Collider& ownedCollider,
                  const Collision& collision)
        : m_other(other), m_collider(collider), m_owned_collider(ownedCollider), m_collision(collision) {}

    [[nodiscard]] const GameObjectHandle& getOther() const { return m_other; }
    // The other object's collider.
    [[nodiscard]] const Collider& getCollider() const { return m_collider; }
    // The receiver's own collider.
    [[nodiscard]] const Collider& getOwnedCollider() const { return m_owned_collider; }
    [[nodiscard]] const Collision& getCollision() const { return m_collision; }

private:
    GameObjectHandle m_other;
    Collider m_collider;
    Collider m_owned_collider;
    Collision m_collision;
};

}  // namespace engine::hydra::box2d
