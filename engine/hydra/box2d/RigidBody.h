#pragma once
// A handle of one physics body, which is what game code and scripts hold instead of the body: it
// lists itself in the body's record and is emptied when the body is destroyed, so a kept handle
// turns invalid instead of reaching freed memory. Every operation on an empty handle does nothing and
// reads as zero, false or empty (can_sleep reads true). Operations follow Box2D's rules: forces and
// impulses act only on dynamic bodies and wake them, velocities do nothing to static bodies, and a
// velocity above zero wakes the body.
//
// Colliders and joints are made through the handle, with this body as a joint's body A. Values that
// Box2D would take as broken (not finite, a negative radius or density, a box without area) are
// refused with a diagnostic, and so is a joint whose other body is not a live body of the same
// physics system.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/box2d/HandleList.h"
#include "engine/hydra/box2d/JointAngleLimit.h"
#include "engine/hydra/box2d/JointBreakability.h"
#include "engine/hydra/box2d/JointMotor.h"
#include "engine/hydra/box2d/JointSoftness.h"
#include "engine/hydra/box2d/JointTranslationLimit.h"
#include "engine/math/Vector2.h"

class b2Body;

namespace engine::hydra::box2d {

class Collider;
class Joint;
struct BodyRecord;
struct ColliderDef;

class RigidBody : private detail::HandleLink {
public:
    RigidBody() = default;
    // Empty for a null record.
    explicit RigidBody(BodyRecord* record);
    RigidBody(const RigidBody& other);
    RigidBody& operator=(const RigidBody& other);
    ~RigidBody();

    // Empties every handle of the record, before its body goes.
    static void emptyAll(BodyRecord& record);

    [[nodiscard]] bool isValid() const { return m_record != nullptr; }
    explicit operator bool() const { return isValid(); }
    // The same body (or both empty).
    [[nodiscard]] bool operator==(const RigidBody& other) const { return m_record == other.m_record; }

    [[nodiscard]] BodyRecord* getRecord() const { return m_record; }
    [[nodiscard]] b2Body* getBox2DBody() const;
    // The object of the component the body belongs to.
    [[nodiscard]] GameObjectHandle getGameObject() const;

    [[nodiscard]] bool isAwake() const;
    // False puts the body to sleep, which Box2D does by zeroing its velocities and forces.
    void setAwake(bool awake);
    [[nodiscard]] bool canSleep() const;
    // False also wakes the body.
    void setCanSleep(bool canSleep);
    [[nodiscard]] bool isBullet() const;
    void setBullet(bool bullet);
    // 0 static, 1 kinematic, 2 dynamic; other values are refused.
    [[nodiscard]] std::int32_t getBodyType() const;
    void setBodyType(std::int32_t type);

    // The body's origin.
    [[nodiscard]] Vector2<float> getPosition() const;
    [[nodiscard]] Vector2<float> getCenterOfMass() const;
    // Radians.
    [[nodiscard]] float getRotation() const;
    // From the colliders' densities and areas; 0 for static and kinematic bodies, 1 for a dynamic
    // body whose colliders have no density.
    [[nodiscard]] float getMass() const;

    [[nodiscard]] Vector2<float> getLinearVelocity() const;
    void setLinearVelocity(const Vector2<float>& velocity);
    [[nodiscard]] float getAngularVelocity() const;
    void setAngularVelocity(float velocity);

    // Forces accumulate until the next step; impulses change the velocity at once. The overloads
    // without a point act at the centre of mass.
    void applyForce(const Vector2<float>& force, const Vector2<float>& worldPoint);
    void applyForce(const Vector2<float>& force);
    void applyTorque(float torque);
    void applyLinearImpulse(const Vector2<float>& impulse, const Vector2<float>& worldPoint);
    void applyLinearImpulse(const Vector2<float>& impulse);
    void applyAngularImpulse(float impulse);

    // Moves the body only; its game object stays where it is.
    void setTransform(const Vector2<float>& position, float angle);

    // A circle of `radius` centred on a point of the body's frame.
    Collider createCircleCollider(const ColliderDef& def, float radius, const Vector2<float>& centre);
    // A box of `size` (full extents) centred on a point of the body's frame, turned by `angle`.
    Collider createBoxCollider(const ColliderDef& def, const Vector2<float>& size,
                               const Vector2<float>& centre, float angle);
    // The collider made `index`-th (0 the first); an index at or past the count gives the newest,
    // a negative one none.
    [[nodiscard]] Collider getColliderByIndex(std::int32_t index) const;
    [[nodiscard]] std::int32_t getColliderCount() const;

    // Joints from this body (A) to `other` (B). Anchors and axes are world values.
    // The local anchors are the anchor in each body's frame, the reference angle B's angle less A's.
    Joint createRevoluteJoint(const RigidBody& other, const Vector2<float>& anchor,
                              const std::optional<JointAngleLimit>& limit,
                              const std::optional<JointMotor>& motor,
                              const std::optional<JointBreakability>& breakability, bool collideConnected,
                              const std::string& label);
    // Rigid; the anchor defaults to the midpoint of the two origins.
    Joint createWeldJoint(const RigidBody& other, const std::optional<Vector2<float>>& anchor,
                          const std::optional<JointBreakability>& breakability, bool collideConnected,
                          const std::string& label);
    // The length is the anchors' distance (the start length); softness makes it a spring whose rest
    // length is that length times the initial compression ratio.
    Joint createDistanceJoint(const RigidBody& other, const Vector2<float>& anchorA,
                              const Vector2<float>& anchorB,
                              const std::optional<JointBreakability>& breakability,
                              const std::optional<JointSoftness>& softness, bool collideConnected,
                              const std::string& label);
    // The anchor defaults to the midpoint of the two origins; the axis is taken in A's frame and a
    // motor's max_torque is its maximum force.
    Joint createPrismaticJoint(const RigidBody& other, const Vector2<float>& axis,
                               const std::optional<Vector2<float>>& anchor,
                               const std::optional<JointTranslationLimit>& limit,
                               const std::optional<JointBreakability>& breakability,
                               const std::optional<JointMotor>& motor, bool collideConnected,
                               const std::string& label);
    // A distance joint between the two origins, with the softness when given, and a prismatic joint
    // along the line between them (the zero axis when they coincide) with the limit when given and
    // no motor. Never breakable.
    Joint createSpringJoint(const RigidBody& other, const std::optional<JointSoftness>& softness,
                            const std::optional<JointTranslationLimit>& limit, bool collideConnected,
                            const std::string& label);

private:
    void attach(BodyRecord* record);
    void detach();
    // The other body of a joint, or null (with a diagnostic naming `operation`) when a joint between
    // the two cannot be made.
    [[nodiscard]] b2Body* jointPartner(const RigidBody& other, const char* operation) const;
    // The body when colliders or joints may be added to it now.
    [[nodiscard]] b2Body* unlockedBody(const char* operation) const;

    BodyRecord* m_record = nullptr;
};

}  // namespace engine::hydra::box2d
