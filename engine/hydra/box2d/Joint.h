#pragma once
// A handle of one joint record, tracked as RigidBody is: the record lists it and empties it when the
// joint is destroyed with one of its bodies. A joint that broke reads invalid from the moment it is
// marked destroyed, before its Box2D joints go. An empty or invalid joint reads as 0, false, an
// empty handle or no signal, and its setters do nothing.
//
// The motor, distance, revolute and prismatic operations act on the record's Box2D joints of that
// kind: reads on the first one, motor writes on every revolute and prismatic joint. Angles are
// radians; writing one bound of a limit keeps the other, and a bound that would pass the other is
// refused with a diagnostic.

#include <cstdint>
#include <string>

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/box2d/HandleList.h"
#include "engine/hydra/box2d/JointBreakSignal.h"
#include "engine/hydra/box2d/JointKind.h"
#include "engine/hydra/box2d/RigidBody.h"

namespace engine::hydra::box2d {

struct JointRecord;

class Joint : private detail::HandleLink {
public:
    using BreakSignal = TypedCallbackSignal<void(const Joint&)>;

    Joint() = default;
    // Empty for a null record.
    explicit Joint(JointRecord* record);
    Joint(const Joint& other);
    Joint& operator=(const Joint& other);
    ~Joint();

    // Empties every handle of the record, before it goes.
    static void emptyAll(JointRecord& record);

    // Has a record that is not destroyed.
    [[nodiscard]] bool isValid() const;
    explicit operator bool() const { return isValid(); }
    [[nodiscard]] bool operator==(const Joint& other) const { return m_record == other.m_record; }

    // Null when invalid.
    [[nodiscard]] JointRecord* getRecord() const { return isValid() ? m_record : nullptr; }

    [[nodiscard]] JointKind getType() const;
    [[nodiscard]] std::string getLabel() const;
    void setLabel(const std::string& label);

    // Of the primary Box2D joint.
    [[nodiscard]] RigidBody getBodyA() const;
    [[nodiscard]] RigidBody getBodyB() const;
    [[nodiscard]] GameObjectHandle getObjectA() const;
    [[nodiscard]] GameObjectHandle getObjectB() const;
    // Both bodies of each Box2D joint of the record.
    void wakeUpConnectedBodies();

    [[nodiscard]] bool isBreakable() const;
    void setBreakable(bool breakable);
    // What runs when the joint breaks; null when invalid.
    [[nodiscard]] BreakSignal* getOnBreak() const;
    [[nodiscard]] float getMaxReactionForce() const;
    void setMaxReactionForce(float force);
    [[nodiscard]] float getMaxReactionTorque() const;
    void setMaxReactionTorque(float torque);

    [[nodiscard]] bool isMotorEnabled() const;
    void setMotorEnabled(bool enabled);
    [[nodiscard]] float getMotorSpeed() const;
    void setMotorSpeed(float speed);
    // The motor's torque (a prismatic joint's force) over the last step.
    [[nodiscard]] float getMotorTorque() const;
    [[nodiscard]] float getMaxMotorTorque() const;
    // A prismatic joint takes it as its maximum force.
    void setMaxMotorTorque(float torque);

    // The rest length.
    [[nodiscard]] float getLength() const;
    void setLength(float length);
    [[nodiscard]] float getFrequencyHz() const;
    // Above 0 makes the joint a spring, 0 rigid.
    void setFrequencyHz(float frequency);
    [[nodiscard]] float getDampingRatio() const;
    void setDampingRatio(float ratio);
    // The anchors' distance when the joint was made.
    [[nodiscard]] float getStartLength() const;

    // B's angle less A's less the reference angle.
    [[nodiscard]] float getAngle() const;
    [[nodiscard]] bool isAngleLimited() const;
    void setAngleLimited(bool limited);
    [[nodiscard]] float getLowerAngleLimit() const;
    void setLowerAngleLimit(float angle);
    [[nodiscard]] float getUpperAngleLimit() const;
    void setUpperAngleLimit(float angle);

    [[nodiscard]] float getTranslation() const;
    [[nodiscard]] bool isTranslationLimited() const;
    void setTranslationLimited(bool limited);
    [[nodiscard]] float getLowerTranslationLimit() const;
    void setLowerTranslationLimit(float translation);
    [[nodiscard]] float getUpperTranslationLimit() const;
    void setUpperTranslationLimit(float translation);

private:
    void attach(JointRecord* record);
    void detach();

    JointRecord* m_record = nullptr;
};

}  // namespace engine::hydra::box2d
