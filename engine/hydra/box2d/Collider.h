#pragma once
// A handle of one collider (a Box2D fixture) of a body. Colliders live as long as their body, so the
// handle keeps a tracked handle of the body beside the fixture: once the body is destroyed the
// collider reads invalid too, and nothing reaches the freed fixture. An empty or invalid collider
// does nothing and reads as zero or empty.

#include <cstdint>

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/box2d/RigidBody.h"

class b2Fixture;

namespace engine::hydra::box2d {

class Collider {
public:
    Collider() = default;
    // `fixture` must be one of `body`'s.
    Collider(const RigidBody& body, b2Fixture* fixture);

    [[nodiscard]] bool isValid() const { return m_fixture != nullptr && m_body.isValid(); }
    explicit operator bool() const { return isValid(); }
    [[nodiscard]] bool operator==(const Collider& other) const { return getFixture() == other.getFixture(); }

    // Null when invalid.
    [[nodiscard]] b2Fixture* getFixture() const { return isValid() ? m_fixture : nullptr; }

    [[nodiscard]] float getFriction() const;
    void setFriction(float friction);
    [[nodiscard]] float getRestitution() const;
    void setRestitution(float restitution);
    [[nodiscard]] std::int32_t getTag() const;
    [[nodiscard]] bool isTrigger() const;

    // The category bits replaced, or- or and-not-ed; the mask and group stay. Contacts are filtered
    // again.
    void setCollisionCategory(std::int32_t bits);
    void addCollisionCategory(std::int32_t bits);
    void removeCollisionCategory(std::int32_t bits);
    // True when the collider's categories share a bit with `bits`.
    [[nodiscard]] bool hasCollisionCategory(std::int32_t bits) const;
    [[nodiscard]] std::int32_t getCollisionCategories() const;
    [[nodiscard]] std::int32_t getCollisionMask() const;
    [[nodiscard]] std::int32_t getGroupIndex() const;

    // A new handle of the collider's body.
    [[nodiscard]] RigidBody getBody() const;
    [[nodiscard]] GameObjectHandle getGameObject() const;

private:
    RigidBody m_body;
    b2Fixture* m_fixture = nullptr;
};

}  // namespace engine::hydra::box2d
