#pragma once
// A main body, as BasicPhysicsComponent's, and any number of sub-bodies made later. Only the main
// body follows a kinematic object and moves the object; the sub-bodies move with the simulation and
// with setTransform, which carries the whole assembly rigidly about the main body. Velocities, body
// types and collision filters are set on every body; forces and impulses are shared out by mass.

#include <cstdint>
#include <vector>

#include "engine/hydra/box2d/BasicPhysicsComponent.h"

namespace engine::hydra::box2d {

class CompositePhysicsComponent : public BasicPhysicsComponent {
    KR_CLASS(CompositePhysicsComponent, BasicPhysicsComponent)

    CompositePhysicsComponent() = default;
    ~CompositePhysicsComponent() override = default;

    void detached() override;

    // A sub-body at a world position and angle; empty before the component is attached.
    RigidBody createSubBody(const Vector2<float>& position, float angle, const BodyDef& def);
    [[nodiscard]] const std::vector<RigidBody>& getSubBodies() const { return m_sub_bodies; }

    void setCollisionCategory(std::int32_t bits) override;
    void addCollisionCategory(std::int32_t bits) override;
    void removeCollisionCategory(std::int32_t bits) override;
    void addCollisionMask(std::int32_t bits) override;
    void removeCollisionMask(std::int32_t bits) override;
    // The sum of the bodies' masses.
    [[nodiscard]] float getMass() const override;
    // The mass-weighted mean of the bodies' centres; the main body's centre when there is no mass.
    [[nodiscard]] Vector2<float> getCenterOfMass() const override;
    void visitBody(BodyVisitor& visitor) override;
    void visitBodies(const BodyCallback& callback) override;
    // The mean of the bodies' velocities.
    [[nodiscard]] Vector2<float> getLinearVelocity() const override;
    void setLinearVelocity(const Vector2<float>& velocity) override;
    void setAngularVelocity(float velocity) override;
    void setTransform(const Vector2<float>& position, float angle) override;
    void setBodyType(std::int32_t type) override;
    // Each body takes its share (its mass over the total); nothing when the total is 0.
    void applyForce(const Vector2<float>& force, const Vector2<float>& worldPoint) override;
    void applyForce(const Vector2<float>& force) override;
    void applyTorque(float torque) override;
    void applyLinearImpulse(const Vector2<float>& impulse, const Vector2<float>& worldPoint) override;
    void applyLinearImpulse(const Vector2<float>& impulse) override;
    void applyAngularImpulse(float impulse) override;

private:
    template <class F>
    void forEachBody(const F& f);
    template <class F>
    void forEachBody(const F& f) const;
    // Calls f(body, share) with each body's share of the mass; nothing when the total is 0.
    template <class F>
    void shareByMass(const F& f);

    std::vector<RigidBody> m_sub_bodies;
};

}  // namespace engine::hydra::box2d
