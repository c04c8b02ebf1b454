#pragma once
// The base of the components through which a game object takes part in the simulation, so that game
// code and scripts steer an object's physics without knowing how many bodies it has. The Box2D
// component system makes them (each object has at most one); the body is made when the component is
// attached and destroyed when it is detached. Operations on a component without a body do nothing
// and read as zero.

#include <cstdint>
#include <functional>

#include "engine/hydra/Component.h"
#include "engine/math/Vector2.h"

namespace engine::hydra::box2d {

class RigidBody;

class PhysicsComponent : public Component {
    KR_CLASS(PhysicsComponent, Component)

    // Called with each body.
    class BodyVisitor {
    public:
        BodyVisitor() = default;
        BodyVisitor(const BodyVisitor&) = delete;
        BodyVisitor& operator=(const BodyVisitor&) = delete;
        virtual void operator()(const RigidBody& body) = 0;

    protected:
        ~BodyVisitor() = default;
    };
    using BodyCallback = std::function<void(const RigidBody&)>;

    PhysicsComponent() = default;
    ~PhysicsComponent() override = default;

    // The collision filter of every collider of every body; the group index is never touched.
    virtual void setCollisionCategory(std::int32_t bits) = 0;
    virtual void addCollisionCategory(std::int32_t bits) = 0;
    virtual void removeCollisionCategory(std::int32_t bits) = 0;
    virtual void addCollisionMask(std::int32_t bits) = 0;
    virtual void removeCollisionMask(std::int32_t bits) = 0;

    [[nodiscard]] virtual float getMass() const = 0;
    // World coordinates.
    [[nodiscard]] virtual Vector2<float> getCenterOfMass() const = 0;

    virtual void visitBody(BodyVisitor& visitor) = 0;
    // An empty callback is refused with a diagnostic.
    virtual void visitBodies(const BodyCallback& callback) = 0;

    [[nodiscard]] virtual Vector2<float> getLinearVelocity() const = 0;
    virtual void setLinearVelocity(const Vector2<float>& velocity) = 0;
    // Radians per second.
    [[nodiscard]] virtual float getAngularVelocity() const = 0;
    virtual void setAngularVelocity(float velocity) = 0;
    // Moves the bodies and the object (position x, y and the rotation about z).
    virtual void setTransform(const Vector2<float>& position, float angle) = 0;
    // 0 static, 1 kinematic, 2 dynamic.
    virtual void setBodyType(std::int32_t type) = 0;
    [[nodiscard]] virtual std::int32_t getBodyType() const = 0;

    virtual void applyForce(const Vector2<float>& force, const Vector2<float>& worldPoint) = 0;
    // At the centre of mass.
    virtual void applyForce(const Vector2<float>& force) = 0;
    virtual void applyTorque(float torque) = 0;
    virtual void applyLinearImpulse(const Vector2<float>& impulse, const Vector2<float>& worldPoint) = 0;
    virtual void applyLinearImpulse(const Vector2<float>& impulse) = 0;
    virtual void applyAngularImpulse(float impulse) = 0;

protected:
    enum class FilterChange { SetCategory, AddCategory, RemoveCategory, AddMask, RemoveMask };
    // Changes the filter of every collider of the body, so that its contacts are filtered again.
    static void changeFilters(const RigidBody& body, FilterChange change, std::int32_t bits);
    // An empty callback, with the diagnostic of `operation`.
    [[nodiscard]] static bool refusedCallback(const BodyCallback& callback, const char* operation);
};

}  // namespace engine::hydra::box2d
