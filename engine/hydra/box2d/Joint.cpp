#include "engine/hydra/box2d/Joint.h"

#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_revolute_joint.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/World.h"
#include "engine/hydra/box2d/BodyRecord.h"
#include "engine/hydra/box2d/JointRecord.h"
#include "engine/hydra/box2d/UserData.h"
#include "krlb/Function.h"
#include "krlb/Ref.h"

namespace engine::hydra::box2d {

namespace {

template <class T>
T* firstOfType(const JointRecord* record, b2JointType type) {
    if (record == nullptr) {
        return nullptr;
    }
    for (b2Joint* const joint : {record->m_primary, record->m_secondary}) {
        if (joint != nullptr && joint->GetType() == type) {
            return static_cast<T*>(joint);
        }
    }
    return nullptr;
}

b2RevoluteJoint* revoluteOf(const JointRecord* record) {
    return firstOfType<b2RevoluteJoint>(record, e_revoluteJoint);
}

b2PrismaticJoint* prismaticOf(const JointRecord* record) {
    return firstOfType<b2PrismaticJoint>(record, e_prismaticJoint);
}

// The first revolute or prismatic joint, which motor reads look at.
b2Joint* motorJointOf(const JointRecord* record) {
    if (record == nullptr) {
        return nullptr;
    }
    for (b2Joint* const joint : {record->m_primary, record->m_secondary}) {
        if (joint != nullptr &&
            (joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint)) {
            return joint;
        }
    }
    return nullptr;
}

// Motor writes reach every revolute and prismatic joint of the record.
template <class Revolute, class Prismatic>
void forEachMotorJoint(const JointRecord* record, const Revolute& revolute, const Prismatic& prismatic) {
    if (record == nullptr) {
        return;
    }
    for (b2Joint* const joint : {record->m_primary, record->m_secondary}) {
        if (joint == nullptr) {
            continue;
        }
        if (joint->GetType() == e_revoluteJoint) {
            revolute(*static_cast<b2RevoluteJoint*>(joint));
        } else if (joint->GetType() == e_prismaticJoint) {
            prismatic(*static_cast<b2PrismaticJoint*>(joint));
        }
    }
}

RigidBody bodyHandle(b2Body* body) {
    return RigidBody(body == nullptr ? nullptr
                                     : detail::recordFromUserData<BodyRecord>(body->GetUserData().pointer));
}

bool finiteValue(const char* operation, float value) {
    if (!std::isfinite(value)) {
        dbg::print("Joint::%s - WARNING - the value is not finite", operation);
        return false;
    }
    return true;
}

bool finiteNonNegative(const char* operation, float value) {
    if (!std::isfinite(value) || value < 0.0F) {
        dbg::print("Joint::%s - WARNING - the value is negative or not finite", operation);
        return false;
    }
    return true;
}

bool ordered(const char* operation, float lower, float upper) {
    if (lower > upper) {
        dbg::print("Joint::%s - WARNING - the lower bound %g would lie above the upper bound %g", operation,
                   static_cast<double>(lower), static_cast<double>(upper));
        return false;
    }
    return true;
}

float rateOf(const JointRecord* record) {
    return record->m_world == nullptr ? 0.0F : record->m_world->getOneOverDt();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tracking

Joint::Joint(JointRecord* record) {
    attach(record);
}

Joint::Joint(const Joint& other) : detail::HandleLink(other) {
    attach(other.m_record);
}

Joint& Joint::operator=(const Joint& other) {
    if (this == &other || other.m_record == m_record) {
        return *this;
    }
    detach();
    attach(other.m_record);
    return *this;
}

Joint::~Joint() {
    detach();
}

void Joint::attach(JointRecord* record) {
    m_record = record;
    if (record != nullptr) {
        record->m_handles.link(*this);
    }
}

void Joint::detach() {
    detail::HandleList::unlink(*this);
    m_record = nullptr;
}

void Joint::emptyAll(JointRecord& record) {
    record.m_handles.clear([](detail::HandleLink& link) { static_cast<Joint&>(link).m_record = nullptr; });
}

bool Joint::isValid() const {
    return m_record != nullptr && !m_record->m_destroyed;
}

// ---------------------------------------------------------------------------------------------
// Common

JointKind Joint::getType() const {
    const JointRecord* const record = getRecord();
    return record == nullptr ? JointKind::Unknown : record->m_kind;
}

std::string Joint::getLabel() const {
    const JointRecord* const record = getRecord();
    return record == nullptr ? std::string() : record->m_label;
}

void Joint::setLabel(const std::string& label) {
    if (JointRecord* const record = getRecord()) {
        record->m_label = label;
    }
}

RigidBody Joint::getBodyA() const {
    const JointRecord* const record = getRecord();
    return record == nullptr || record->m_primary == nullptr ? RigidBody()
                                                             : bodyHandle(record->m_primary->GetBodyA());
}

RigidBody Joint::getBodyB() const {
    const JointRecord* const record = getRecord();
    return record == nullptr || record->m_primary == nullptr ? RigidBody()
                                                             : bodyHandle(record->m_primary->GetBodyB());
}

GameObjectHandle Joint::getObjectA() const {
    return getBodyA().getGameObject();
}

GameObjectHandle Joint::getObjectB() const {
    return getBodyB().getGameObject();
}

void Joint::wakeUpConnectedBodies() {
    const JointRecord* const record = getRecord();
    if (record == nullptr) {
        return;
    }
    for (b2Joint* const joint : {record->m_primary, record->m_secondary}) {
        if (joint != nullptr) {
            joint->GetBodyA()->SetAwake(true);
            joint->GetBodyB()->SetAwake(true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Breaking

bool Joint::isBreakable() const {
    const JointRecord* const record = getRecord();
    return record != nullptr && record->m_breakable;
}

void Joint::setBreakable(bool breakable) {
    if (JointRecord* const record = getRecord()) {
        record->m_breakable = breakable;
    }
}

Joint::BreakSignal* Joint::getOnBreak() const {
    JointRecord* const record = getRecord();
    return record == nullptr ? nullptr : &record->m_on_break;
}

float Joint::getMaxReactionForce() const {
    const JointRecord* const record = getRecord();
    return record == nullptr ? 0.0F : std::sqrt(record->m_max_force_sqrd);
}

void Joint::setMaxReactionForce(float force) {
    JointRecord* const record = getRecord();
    if (record != nullptr && !std::isnan(force)) {
        record->m_max_force_sqrd = force * force;
    }
}

float Joint::getMaxReactionTorque() const {
    const JointRecord* const record = getRecord();
    return record == nullptr ? 0.0F : record->m_max_torque;
}

void Joint::setMaxReactionTorque(float torque) {
    JointRecord* const record = getRecord();
    if (record != nullptr && !std::isnan(torque)) {
        record->m_max_torque = torque;
    }
}

// ---------------------------------------------------------------------------------------------
// Motor

bool Joint::isMotorEnabled() const {
    const b2Joint* const joint = motorJointOf(getRecord());
    if (joint == nullptr) {
        return false;
    }
    return joint->GetType() == e_revoluteJoint
               ? static_cast<const b2RevoluteJoint*>(joint)->IsMotorEnabled()
               : static_cast<const b2PrismaticJoint*>(joint)->IsMotorEnabled();
}

void Joint::setMotorEnabled(bool enabled) {
    forEachMotorJoint(
        getRecord(), [enabled](b2RevoluteJoint& j) { j.EnableMotor(enabled); },
        [enabled](b2PrismaticJoint& j) { j.EnableMotor(enabled); });
}

float Joint::getMotorSpeed() const {
    const b2Joint* const joint = motorJointOf(getRecord());
    if (joint == nullptr) {
        return 0.0F;
    }
    return joint->GetType() == e_revoluteJoint ? static_cast<const b2RevoluteJoint*>(joint)->GetMotorSpeed()
                                               : static_cast<const b2PrismaticJoint*>(joint)->GetMotorSpeed();
}

void Joint::setMotorSpeed(float speed) {
    if (!finiteValue("setMotorSpeed", speed)) {
        return;
    }
    forEachMotorJoint(
        getRecord(), [speed](b2RevoluteJoint& j) { j.SetMotorSpeed(speed); },
        [speed](b2PrismaticJoint& j) { j.SetMotorSpeed(speed); });
}

float Joint::getMotorTorque() const {
    const JointRecord* const record = getRecord();
    const b2Joint* const joint = motorJointOf(record);
    if (joint == nullptr) {
        return 0.0F;
    }
    const float rate = rateOf(record);
    return joint->GetType() == e_revoluteJoint
               ? static_cast<const b2RevoluteJoint*>(joint)->GetMotorTorque(rate)
               : static_cast<const b2PrismaticJoint*>(joint)->GetMotorForce(rate);
}

float Joint::getMaxMotorTorque() const {
    const b2Joint* const joint = motorJointOf(getRecord());
    if (joint == nullptr) {
        return 0.0F;
    }
    return joint->GetType() == e_revoluteJoint
               ? static_cast<const b2RevoluteJoint*>(joint)->GetMaxMotorTorque()
               : static_cast<const b2PrismaticJoint*>(joint)->GetMaxMotorForce();
}

void Joint::setMaxMotorTorque(float torque) {
    if (!finiteValue("setMaxMotorTorque", torque)) {
        return;
    }
    forEachMotorJoint(
        getRecord(), [torque](b2RevoluteJoint& j) { j.SetMaxMotorTorque(torque); },
        [torque](b2PrismaticJoint& j) { j.SetMaxMotorForce(torque); });
}

// ---------------------------------------------------------------------------------------------
// Distance

float Joint::getLength() const {
    const JointRecord* const record = getRecord();
    const b2DistanceJoint* const joint = record == nullptr ? nullptr : record->distanceJoint();
    return joint == nullptr ? 0.0F : joint->GetLength();
}

void Joint::setLength(float length) {
    JointRecord* const record = getRecord();
    b2DistanceJoint* const joint = record == nullptr ? nullptr : record->distanceJoint();
    if (joint == nullptr || !finiteNonNegative("setLength", length)) {
        return;
    }
    joint->SetLength(length);
    if (!record->isSoft()) {
        record->applySoftness();
    }
}

float Joint::getFrequencyHz() const {
    const JointRecord* const record = getRecord();
    return record == nullptr || record->distanceJoint() == nullptr ? 0.0F : record->m_frequency_hz;
}

void Joint::setFrequencyHz(float frequency) {
    JointRecord* const record = getRecord();
    if (record == nullptr || record->distanceJoint() == nullptr ||
        !finiteNonNegative("setFrequencyHz", frequency)) {
        return;
    }
    const bool wasSoft = record->isSoft();
    record->m_frequency_hz = frequency;
    if (wasSoft != record->isSoft()) {
        record->applySoftness();
    } else {
        record->refreshStiffness();
    }
}

float Joint::getDampingRatio() const {
    const JointRecord* const record = getRecord();
    return record == nullptr || record->distanceJoint() == nullptr ? 0.0F : record->m_damping_ratio;
}

void Joint::setDampingRatio(float ratio) {
    JointRecord* const record = getRecord();
    if (record == nullptr || record->distanceJoint() == nullptr ||
        !finiteNonNegative("setDampingRatio", ratio)) {
        return;
    }
    record->m_damping_ratio = ratio;
    record->refreshStiffness();
}

float Joint::getStartLength() const {
    const JointRecord* const record = getRecord();
    return record == nullptr ? 0.0F : record->m_start_length;
}

// ---------------------------------------------------------------------------------------------
// Revolute

float Joint::getAngle() const {
    const b2RevoluteJoint* const joint = revoluteOf(getRecord());
    return joint == nullptr ? 0.0F : joint->GetJointAngle();
}

bool Joint::isAngleLimited() const {
    const b2RevoluteJoint* const joint = revoluteOf(getRecord());
    return joint != nullptr && joint->IsLimitEnabled();
}

void Joint::setAngleLimited(bool limited) {
    if (b2RevoluteJoint* const joint = revoluteOf(getRecord())) {
        joint->EnableLimit(limited);
    }
}

float Joint::getLowerAngleLimit() const {
    const b2RevoluteJoint* const joint = revoluteOf(getRecord());
    return joint == nullptr ? 0.0F : joint->GetLowerLimit();
}

void Joint::setLowerAngleLimit(float angle) {
    b2RevoluteJoint* const joint = revoluteOf(getRecord());
    if (joint != nullptr && finiteValue("setLowerAngleLimit", angle) &&
        ordered("setLowerAngleLimit", angle, joint->GetUpperLimit())) {
        joint->SetLimits(angle, joint->GetUpperLimit());
    }
}

float Joint::getUpperAngleLimit() const {
    const b2RevoluteJoint* const joint = revoluteOf(getRecord());
    return joint == nullptr ? 0.0F : joint->GetUpperLimit();
}

void Joint::setUpperAngleLimit(float angle) {
    b2RevoluteJoint* const joint = revoluteOf(getRecord());
    if (joint != nullptr && finiteValue("setUpperAngleLimit", angle) &&
        ordered("setUpperAngleLimit", joint->GetLowerLimit(), angle)) {
        joint->SetLimits(joint->GetLowerLimit(), angle);
    }
}

// ---------------------------------------------------------------------------------------------
// Prismatic

float Joint::getTranslation() const {
    const b2PrismaticJoint* const joint = prismaticOf(getRecord());
    return joint == nullptr ? 0.0F : joint->GetJointTranslation();
}

bool Joint::isTranslationLimited() const {
    const b2PrismaticJoint* const joint = prismaticOf(getRecord());
    return joint != nullptr && joint->IsLimitEnabled();
}

void Joint::setTranslationLimited(bool limited) {
    if (b2PrismaticJoint* const joint = prismaticOf(getRecord())) {
        joint->EnableLimit(limited);
    }
}

float Joint::getLowerTranslationLimit() const {
    const b2PrismaticJoint* const joint = prismaticOf(getRecord());
    return joint == nullptr ? 0.0F : joint->GetLowerLimit();
}

void Joint::setLowerTranslationLimit(float translation) {
    b2PrismaticJoint* const joint = prismaticOf(getRecord());
    if (joint != nullptr && finiteValue("setLowerTranslationLimit", translation) &&
        ordered("setLowerTranslationLimit", translation, joint->GetUpperLimit())) {
        joint->SetLimits(translation, joint->GetUpperLimit());
    }
}

float Joint::getUpperTranslationLimit() const {
    const b2PrismaticJoint* const joint = prismaticOf(getRecord());
    return joint == nullptr ? 0.0F : joint->GetUpperLimit();
}

void Joint::setUpperTranslationLimit(float translation) {
    b2PrismaticJoint* const joint = prismaticOf(getRecord());
    if (joint != nullptr && finiteValue("setUpperTranslationLimit", translation) &&
        ordered("setUpperTranslationLimit", joint->GetLowerLimit(), translation)) {
        joint->SetLimits(joint->GetLowerLimit(), translation);
    }
}

}  // namespace engine::hydra::box2d

namespace engine {

template <>
void TypedCallbackSignal<void(const hydra::box2d::Joint&)>::connectScriptFunction(const krlb::Ref& function) {
    lua_State* const L = function.state();
    if (L == nullptr) {
        disconnect();
        return;
    }
    // Whatever the value is: calling a value that is no function fails at the call, and the failure
    // goes to the script-error report like any other. The script gets a handle of its own, which
    // stays safe to keep after the joint is gone.
    function.push(L);
    const krlb::Function script(L, luaL_ref(L, LUA_REGISTRYINDEX));
    connect([script](const hydra::box2d::Joint& joint) { (void)script(hydra::box2d::Joint(joint)); });
}

}  // namespace engine
