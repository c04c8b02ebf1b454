#include "engine/hydra/box2d/RigidBody.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_world.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/box2d/BodyRecord.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/ColliderDef.h"
#include "engine/hydra/box2d/Joint.h"
#include "engine/hydra/box2d/JointRecord.h"
#include "engine/hydra/box2d/PhysicsComponent.h"

namespace engine::hydra::box2d {

namespace {

using V2 = Vector2<float>;

b2Vec2 toB2(const V2& v) {
    return {v.x, v.y};
}

V2 fromB2(const b2Vec2& v) {
    return {v.x, v.y};
}

bool finite(float f) {
    return std::isfinite(f);
}

bool finite(const V2& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The diagnostic of a refused value.
bool refuse(const char* operation, const char* what) {
    dbg::print("RigidBody::%s - WARNING - %s", operation, what);
    return false;
}

bool checked(const char* operation, float f) {
    return finite(f) || refuse(operation, "the value is not finite");
}

bool checked(const char* operation, const V2& v) {
    return finite(v) || refuse(operation, "the vector is not finite");
}

bool checked(const char* operation, const std::optional<JointAngleLimit>& limit) {
    return !limit || (finite(limit->lower_limit) && finite(limit->upper_limit)) ||
           refuse(operation, "the angle limit is not finite");
}

bool checked(const char* operation, const std::optional<JointTranslationLimit>& limit) {
    return !limit || (finite(limit->lower_translation_limit) && finite(limit->upper_translation_limit)) ||
           refuse(operation, "the translation limit is not finite");
}

bool checked(const char* operation, const std::optional<JointMotor>& motor) {
    return !motor || (finite(motor->speed) && finite(motor->max_torque)) ||
           refuse(operation, "the motor is not finite");
}

bool checked(const char* operation, const std::optional<JointSoftness>& softness) {
    return !softness ||
           (finite(softness->frequency_hz) && softness->frequency_hz >= 0.0F &&
            finite(softness->damping_ratio) && softness->damping_ratio >= 0.0F &&
            finite(softness->initial_compression_ratio)) ||
           refuse(operation, "the softness is not finite, or its frequency or damping ratio is negative");
}

bool checked(const char* operation, const ColliderDef& def) {
    return (finite(def.density) && def.density >= 0.0F && finite(def.friction) && finite(def.restitution)) ||
           refuse(operation, "the density is negative, or a material value is not finite");
}

// Box2D asserts that a limit's lower bound does not pass its upper one.
void orderBounds(const char* operation, float& lower, float& upper) {
    if (lower > upper) {
        dbg::print(
            "RigidBody::%s - WARNING - the limit's lower bound %g lies above its upper bound %g; "
            "they are swapped",
            operation, static_cast<double>(lower), static_cast<double>(upper));
        std::swap(lower, upper);
    }
}

b2FixtureDef fixtureDefOf(const ColliderDef& def) {
    b2FixtureDef out;
    out.friction = def.friction;
    out.restitution = def.restitution;
    out.density = def.density;
    out.isSensor = def.is_trigger;
    out.filter.categoryBits = static_cast<std::uint16_t>(def.collision_categories);
    out.filter.maskBits = static_cast<std::uint16_t>(def.collision_mask);
    out.filter.groupIndex = static_cast<std::int16_t>(def.group_index);
    // The fixture's user data is the collider's tag.
    out.userData.pointer = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(def.tag));
    return out;
}

Box2DComponentSystem* systemOf(const BodyRecord* record) {
    return record == nullptr ? nullptr : record->m_system;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tracking

RigidBody::RigidBody(BodyRecord* record) {
    attach(record);
}

RigidBody::RigidBody(const RigidBody& other) : detail::HandleLink(other) {
    attach(other.m_record);
}

RigidBody& RigidBody::operator=(const RigidBody& other) {
    if (this == &other || other.m_record == m_record) {
        return *this;
    }
    detach();
    attach(other.m_record);
    return *this;
}

RigidBody::~RigidBody() {
    detach();
}

void RigidBody::attach(BodyRecord* record) {
    m_record = record;
    if (record != nullptr) {
        record->m_handles.link(*this);
    }
}

void RigidBody::detach() {
    detail::HandleList::unlink(*this);
    m_record = nullptr;
}

void RigidBody::emptyAll(BodyRecord& record) {
    record.m_handles.clear(
        [](detail::HandleLink& link) { static_cast<RigidBody&>(link).m_record = nullptr; });
}

b2Body* RigidBody::getBox2DBody() const {
    return m_record == nullptr ? nullptr : m_record->m_body;
}

GameObjectHandle RigidBody::getGameObject() const {
    return m_record == nullptr || m_record->m_component == nullptr ? GameObjectHandle()
                                                                   : m_record->m_component->getGameObject();
}

// ---------------------------------------------------------------------------------------------
// State

bool RigidBody::isAwake() const {
    const b2Body* const body = getBox2DBody();
    return body != nullptr && body->IsAwake();
}

void RigidBody::setAwake(bool awake) {
    if (b2Body* const body = getBox2DBody()) {
        body->SetAwake(awake);
    }
}

bool RigidBody::canSleep() const {
    const b2Body* const body = getBox2DBody();
    return body == nullptr || body->IsSleepingAllowed();
}

void RigidBody::setCanSleep(bool canSleep) {
    if (b2Body* const body = getBox2DBody()) {
        body->SetSleepingAllowed(canSleep);
    }
}

bool RigidBody::isBullet() const {
    const b2Body* const body = getBox2DBody();
    return body != nullptr && body->IsBullet();
}

void RigidBody::setBullet(bool bullet) {
    if (b2Body* const body = getBox2DBody()) {
        body->SetBullet(bullet);
    }
}

std::int32_t RigidBody::getBodyType() const {
    const b2Body* const body = getBox2DBody();
    return body == nullptr ? 0 : static_cast<std::int32_t>(body->GetType());
}

void RigidBody::setBodyType(std::int32_t type) {
    b2Body* const body = unlockedBody("setBodyType");
    if (body == nullptr) {
        return;
    }
    if (type < b2_staticBody || type > b2_dynamicBody) {
        dbg::print("RigidBody::setBodyType - WARNING - %d is no body type (0 static, 1 kinematic, 2 dynamic)",
                   type);
        return;
    }
    // Box2D ends the body's contacts when its type changes: they speak once it is done.
    const ContactListener::Deferral deferral(m_record->m_system->getContactListener());
    body->SetType(static_cast<b2BodyType>(type));
    Box2DComponentSystem::keepDynamicMass(body);
}

V2 RigidBody::getPosition() const {
    const b2Body* const body = getBox2DBody();
    return body == nullptr ? V2() : fromB2(body->GetPosition());
}

V2 RigidBody::getCenterOfMass() const {
    const b2Body* const body = getBox2DBody();
    return body == nullptr ? V2() : fromB2(body->GetWorldCenter());
}

float RigidBody::getRotation() const {
    const b2Body* const body = getBox2DBody();
    return body == nullptr ? 0.0F : body->GetAngle();
}

float RigidBody::getMass() const {
    const b2Body* const body = getBox2DBody();
    return body == nullptr ? 0.0F : body->GetMass();
}

V2 RigidBody::getLinearVelocity() const {
    const b2Body* const body = getBox2DBody();
    return body == nullptr ? V2() : fromB2(body->GetLinearVelocity());
}

void RigidBody::setLinearVelocity(const V2& velocity) {
    b2Body* const body = getBox2DBody();
    if (body != nullptr && checked("setLinearVelocity", velocity)) {
        body->SetLinearVelocity(toB2(velocity));
    }
}

float RigidBody::getAngularVelocity() const {
    const b2Body* const body = getBox2DBody();
    return body == nullptr ? 0.0F : body->GetAngularVelocity();
}

void RigidBody::setAngularVelocity(float velocity) {
    b2Body* const body = getBox2DBody();
    if (body != nullptr && checked("setAngularVelocity", velocity)) {
        body->SetAngularVelocity(velocity);
    }
}

void RigidBody::applyForce(const V2& force, const V2& worldPoint) {
    b2Body* const body = getBox2DBody();
    if (body != nullptr && checked("applyForce", force) && checked("applyForce", worldPoint)) {
        body->ApplyForce(toB2(force), toB2(worldPoint), true);
    }
}

void RigidBody::applyForce(const V2& force) {
    b2Body* const body = getBox2DBody();
    if (body != nullptr && checked("applyForce", force)) {
        body->ApplyForceToCenter(toB2(force), true);
    }
}

void RigidBody::applyTorque(float torque) {
    b2Body* const body = getBox2DBody();
    if (body != nullptr && checked("applyTorque", torque)) {
        body->ApplyTorque(torque, true);
    }
}

void RigidBody::applyLinearImpulse(const V2& impulse, const V2& worldPoint) {
    b2Body* const body = getBox2DBody();
    if (body != nullptr && checked("applyLinearImpulse", impulse) &&
        checked("applyLinearImpulse", worldPoint)) {
        body->ApplyLinearImpulse(toB2(impulse), toB2(worldPoint), true);
    }
}

void RigidBody::applyLinearImpulse(const V2& impulse) {
    b2Body* const body = getBox2DBody();
    if (body != nullptr && checked("applyLinearImpulse", impulse)) {
        body->ApplyLinearImpulseToCenter(toB2(impulse), true);
    }
}

void RigidBody::applyAngularImpulse(float impulse) {
    b2Body* const body = getBox2DBody();
    if (body != nullptr && checked("applyAngularImpulse", impulse)) {
        body->ApplyAngularImpulse(impulse, true);
    }
}

void RigidBody::setTransform(const V2& position, float angle) {
    b2Body* const body = unlockedBody("setTransform");
    if (body != nullptr && checked("setTransform", position) && checked("setTransform", angle)) {
        body->SetTransform(toB2(position), angle);
    }
}

b2Body* RigidBody::unlockedBody(const char* operation) const {
    b2Body* const body = getBox2DBody();
    if (body != nullptr && body->GetWorld()->IsLocked()) {
        dbg::print("RigidBody::%s - WARNING - the physics world is stepping", operation);
        return nullptr;
    }
    return body;
}

// ---------------------------------------------------------------------------------------------
// Colliders

Collider RigidBody::createCircleCollider(const ColliderDef& def, float radius, const V2& centre) {
    b2Body* const body = unlockedBody("createCircleCollider");
    if (body == nullptr || !checked("createCircleCollider", def) ||
        !checked("createCircleCollider", centre) || !checked("createCircleCollider", radius)) {
        return {};
    }
    if (radius < 0.0F) {
        refuse("createCircleCollider", "the radius is negative");
        return {};
    }
    b2CircleShape shape;
    shape.m_radius = radius;
    shape.m_p = toB2(centre);
    b2FixtureDef fixture = fixtureDefOf(def);
    fixture.shape = &shape;
    b2Fixture* const made = body->CreateFixture(&fixture);
    Box2DComponentSystem::keepDynamicMass(body);
    return {*this, made};
}

Collider RigidBody::createBoxCollider(const ColliderDef& def, const V2& size, const V2& centre, float angle) {
    b2Body* const body = unlockedBody("createBoxCollider");
    if (body == nullptr || !checked("createBoxCollider", def) || !checked("createBoxCollider", size) ||
        !checked("createBoxCollider", centre) || !checked("createBoxCollider", angle)) {
        return {};
    }
    // Box2D takes a box without area for a broken polygon.
    if (!(size.x > 0.0F) || !(size.y > 0.0F)) {
        refuse("createBoxCollider", "the box has no area");
        return {};
    }
    b2PolygonShape shape;
    shape.SetAsBox(size.x * 0.5F, size.y * 0.5F, toB2(centre), angle);
    b2FixtureDef fixture = fixtureDefOf(def);
    fixture.shape = &shape;
    b2Fixture* const made = body->CreateFixture(&fixture);
    Box2DComponentSystem::keepDynamicMass(body);
    return {*this, made};
}

std::int32_t RigidBody::getColliderCount() const {
    const b2Body* const body = getBox2DBody();
    std::int32_t count = 0;
    for (const b2Fixture* f = body == nullptr ? nullptr : body->GetFixtureList(); f != nullptr;
         f = f->GetNext()) {
        ++count;
    }
    return count;
}

Collider RigidBody::getColliderByIndex(std::int32_t index) const {
    b2Body* const body = getBox2DBody();
    const std::int32_t count = getColliderCount();
    if (body == nullptr || index < 0 || count == 0) {
        return {};
    }
    // Box2D keeps the newest fixture first.
    b2Fixture* fixture = body->GetFixtureList();
    for (std::int32_t steps = count - 1 - std::min(index, count - 1); steps > 0; --steps) {
        fixture = fixture->GetNext();
    }
    return {*this, fixture};
}

// ---------------------------------------------------------------------------------------------
// Joints

b2Body* RigidBody::jointPartner(const RigidBody& other, const char* operation) const {
    if (unlockedBody(operation) == nullptr) {
        return nullptr;
    }
    if (!other.isValid()) {
        dbg::print("RigidBody::%s - WARNING - the other body's handle is not valid", operation);
        return nullptr;
    }
    if (systemOf(other.m_record) != systemOf(m_record)) {
        dbg::print("RigidBody::%s - WARNING - the other body belongs to another physics world", operation);
        return nullptr;
    }
    if (other.m_record == m_record) {
        dbg::print("RigidBody::%s - WARNING - a joint needs two bodies", operation);
        return nullptr;
    }
    return other.getBox2DBody();
}

Joint RigidBody::createRevoluteJoint(const RigidBody& other, const V2& anchor,
                                     const std::optional<JointAngleLimit>& limit,
                                     const std::optional<JointMotor>& motor,
                                     const std::optional<JointBreakability>& breakability,
                                     bool collideConnected, const std::string& label) {
    constexpr const char* kOperation = "createRevoluteJoint";
    b2Body* const b = jointPartner(other, kOperation);
    if (b == nullptr || !checked(kOperation, anchor) || !checked(kOperation, limit) ||
        !checked(kOperation, motor)) {
        return {};
    }
    b2Body* const a = getBox2DBody();
    b2RevoluteJointDef def;
    def.Initialize(a, b, toB2(anchor));
    def.collideConnected = collideConnected;
    if (limit) {
        def.enableLimit = true;
        def.lowerAngle = limit->lower_limit;
        def.upperAngle = limit->upper_limit;
        orderBounds(kOperation, def.lowerAngle, def.upperAngle);
    }
    if (motor) {
        def.enableMotor = true;
        def.motorSpeed = motor->speed;
        def.maxMotorTorque = motor->max_torque;
    }
    b2Joint* const joint = a->GetWorld()->CreateJoint(&def);
    return Joint(m_record->m_system->createJointRecord(JointKind::Revolute, joint, nullptr, label,
                                                       breakability ? &*breakability : nullptr));
}

Joint RigidBody::createWeldJoint(const RigidBody& other, const std::optional<V2>& anchor,
                                 const std::optional<JointBreakability>& breakability, bool collideConnected,
                                 const std::string& label) {
    constexpr const char* kOperation = "createWeldJoint";
    b2Body* const b = jointPartner(other, kOperation);
    if (b == nullptr || (anchor && !checked(kOperation, *anchor))) {
        return {};
    }
    b2Body* const a = getBox2DBody();
    b2WeldJointDef def;
    def.Initialize(a, b, anchor ? toB2(*anchor) : 0.5F * (a->GetPosition() + b->GetPosition()));
    def.collideConnected = collideConnected;
    def.stiffness = 0.0F;
    def.damping = 0.0F;
    b2Joint* const joint = a->GetWorld()->CreateJoint(&def);
    return Joint(m_record->m_system->createJointRecord(JointKind::Weld, joint, nullptr, label,
                                                       breakability ? &*breakability : nullptr));
}

Joint RigidBody::createDistanceJoint(const RigidBody& other, const V2& anchorA, const V2& anchorB,
                                     const std::optional<JointBreakability>& breakability,
                                     const std::optional<JointSoftness>& softness, bool collideConnected,
                                     const std::string& label) {
    constexpr const char* kOperation = "createDistanceJoint";
    b2Body* const b = jointPartner(other, kOperation);
    if (b == nullptr || !checked(kOperation, anchorA) || !checked(kOperation, anchorB) ||
        !checked(kOperation, softness)) {
        return {};
    }
    b2Body* const a = getBox2DBody();
    b2DistanceJointDef def;
    def.Initialize(a, b, toB2(anchorA), toB2(anchorB));
    def.collideConnected = collideConnected;
    b2Joint* const joint = a->GetWorld()->CreateJoint(&def);
    JointRecord* const record = m_record->m_system->createJointRecord(
        JointKind::Distance, joint, nullptr, label, breakability ? &*breakability : nullptr);
    const float length = (anchorB - anchorA).length();
    record->m_start_length = length;
    if (softness) {
        record->m_frequency_hz = softness->frequency_hz;
        record->m_damping_ratio = softness->damping_ratio;
        static_cast<b2DistanceJoint*>(joint)->SetLength(length * softness->initial_compression_ratio);
    }
    record->applySoftness();
    return Joint(record);
}

Joint RigidBody::createPrismaticJoint(const RigidBody& other, const V2& axis, const std::optional<V2>& anchor,
                                      const std::optional<JointTranslationLimit>& limit,
                                      const std::optional<JointBreakability>& breakability,
                                      const std::optional<JointMotor>& motor, bool collideConnected,
                                      const std::string& label) {
    constexpr const char* kOperation = "createPrismaticJoint";
    b2Body* const b = jointPartner(other, kOperation);
    if (b == nullptr || !checked(kOperation, axis) || (anchor && !checked(kOperation, *anchor)) ||
        !checked(kOperation, limit) || !checked(kOperation, motor)) {
        return {};
    }
    b2Body* const a = getBox2DBody();
    b2PrismaticJointDef def;
    def.Initialize(a, b, anchor ? toB2(*anchor) : 0.5F * (a->GetPosition() + b->GetPosition()), toB2(axis));
    def.collideConnected = collideConnected;
    if (limit) {
        def.enableLimit = true;
        def.lowerTranslation = limit->lower_translation_limit;
        def.upperTranslation = limit->upper_translation_limit;
        orderBounds(kOperation, def.lowerTranslation, def.upperTranslation);
    }
    if (motor) {
        def.enableMotor = true;
        def.motorSpeed = motor->speed;
        def.maxMotorForce = motor->max_torque;
    }
    b2Joint* const joint = a->GetWorld()->CreateJoint(&def);
    return Joint(m_record->m_system->createJointRecord(JointKind::Prismatic, joint, nullptr, label,
                                                       breakability ? &*breakability : nullptr));
}

Joint RigidBody::createSpringJoint(const RigidBody& other, const std::optional<JointSoftness>& softness,
                                   const std::optional<JointTranslationLimit>& limit, bool collideConnected,
                                   const std::string& label) {
    constexpr const char* kOperation = "createSpringJoint";
    b2Body* const b = jointPartner(other, kOperation);
    if (b == nullptr || !checked(kOperation, softness) || !checked(kOperation, limit)) {
        return {};
    }
    b2Body* const a = getBox2DBody();
    const b2Vec2 from = a->GetPosition();
    const b2Vec2 to = b->GetPosition();
    const float length = fromB2(to - from).length();

    b2DistanceJointDef distanceDef;
    distanceDef.Initialize(a, b, from, to);
    distanceDef.collideConnected = collideConnected;
    b2Joint* const distance = a->GetWorld()->CreateJoint(&distanceDef);

    b2PrismaticJointDef prismaticDef;
    prismaticDef.Initialize(a, b, 0.5F * (from + to), toB2(fromB2(to - from).normalized()));
    prismaticDef.collideConnected = collideConnected;
    if (limit) {
        prismaticDef.enableLimit = true;
        prismaticDef.lowerTranslation = limit->lower_translation_limit;
        prismaticDef.upperTranslation = limit->upper_translation_limit;
        orderBounds(kOperation, prismaticDef.lowerTranslation, prismaticDef.upperTranslation);
    }
    b2Joint* const prismatic = a->GetWorld()->CreateJoint(&prismaticDef);

    JointRecord* const record =
        m_record->m_system->createJointRecord(JointKind::Spring, distance, prismatic, label, nullptr);
    record->m_start_length = length;
    if (softness) {
        record->m_frequency_hz = softness->frequency_hz;
        record->m_damping_ratio = softness->damping_ratio;
        static_cast<b2DistanceJoint*>(distance)->SetLength(length * softness->initial_compression_ratio);
    }
    record->applySoftness();
    return Joint(record);
}

}  // namespace engine::hydra::box2d
