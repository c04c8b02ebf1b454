#pragma once
// A game object's single rigid body. Attaching the component makes the body at the object's local
// position x, y and its cached Euler z angle (the object gets a transform if it has none), from a
// BodyDef or a script table of the same keys given as initial data, else from the defaults (a static
// body). A teleported object takes its body with it.

#include <cstdint>
#include <vector>

#include "engine/hydra/box2d/PhysicsComponent.h"
#include "engine/hydra/box2d/RigidBody.h"

struct b2BodyDef;

namespace engine::hydra {
class TransformTeleportedMessage;
struct MessageHandlerEntry;
}  // namespace engine::hydra

namespace engine::hydra::box2d {

class BodyDef;

class BasicPhysicsComponent : public PhysicsComponent {
    KR_CLASS(BasicPhysicsComponent, PhysicsComponent)

    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    BasicPhysicsComponent() = default;
    ~BasicPhysicsComponent() override = default;

    void attached(const class_base* initialData) override;
    void detached() override;

    void onTeleported(TransformTeleportedMessage& message);

    // Empty until attached and after detached.
    [[nodiscard]] const RigidBody& getBody() const { return m_body; }

    void setCollisionCategory(std::int32_t bits) override;
    void addCollisionCategory(std::int32_t bits) override;
    void removeCollisionCategory(std::int32_t bits) override;
    void addCollisionMask(std::int32_t bits) override;
    void removeCollisionMask(std::int32_t bits) override;
    [[nodiscard]] float getMass() const override;
    [[nodiscard]] Vector2<float> getCenterOfMass() const override;
    void visitBody(BodyVisitor& visitor) override;
    void visitBodies(const BodyCallback& callback) override;
    [[nodiscard]] Vector2<float> getLinearVelocity() const override;
    void setLinearVelocity(const Vector2<float>& velocity) override;
    [[nodiscard]] float getAngularVelocity() const override;
    void setAngularVelocity(float velocity) override;
    // Also writes the object's position x, y and its rotation (0, 0, sin(angle/2), cos(angle/2)).
    void setTransform(const Vector2<float>& position, float angle) override;
    void setBodyType(std::int32_t type) override;
    [[nodiscard]] std::int32_t getBodyType() const override;
    void applyForce(const Vector2<float>& force, const Vector2<float>& worldPoint) override;
    void applyForce(const Vector2<float>& force) override;
    void applyTorque(float torque) override;
    void applyLinearImpulse(const Vector2<float>& impulse, const Vector2<float>& worldPoint) override;
    void applyLinearImpulse(const Vector2<float>& impulse) override;
    void applyAngularImpulse(float impulse) override;

protected:
    // The definition the initial data asks for, with its tag: a BodyDef's fields, a table's keys
    // over the defaults, or the defaults.
    static BodyDef definitionFrom(const class_base* initialData);

    RigidBody m_body;
};

}  // namespace engine::hydra::box2d
