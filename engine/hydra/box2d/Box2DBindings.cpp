/*
 * Binds the 2D physics classes to Lua so that scripts can query the world, build bodies and
 * joints, and read collision messages. Small adapter functions sit between the two sides: they
 * turn script arguments into engine calls and hand results back as values or fresh tables. Joint
 * angles change units on the way, and a joint's break signal is wrapped so that it follows the
 * joint's life. Registration defines base signals before derived ones, and adds RigidBody's joint
 * functions only after Joint and its parameter records. The skeleton ragdoll has a separate entry
 * point.
 */
#include "engine/hydra/box2d/Box2DBindings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/box2d/BasicPhysicsComponent.h"
#include "engine/hydra/box2d/BodyDef.h"
#include "engine/hydra/box2d/Box2DBehavior.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/Box2DSkeletonRagdollComponent.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/ColliderDef.h"
#include "engine/hydra/box2d/Collision.h"
#include "engine/hydra/box2d/CollisionCategory.h"
#include "engine/hydra/box2d/CollisionEnd.h"
#include "engine/hydra/box2d/CollisionStart.h"
#include "engine/hydra/box2d/CollisionStay.h"
#include "engine/hydra/box2d/CompositePhysicsComponent.h"
#include "engine/hydra/box2d/Joint.h"
#include "engine/hydra/box2d/JointAngleLimit.h"
#include "engine/hydra/box2d/JointBreakSignal.h"
#include "engine/hydra/box2d/JointBreakability.h"
#include "engine/hydra/box2d/JointKind.h"
#include "engine/hydra/box2d/JointMotor.h"
#include "engine/hydra/box2d/JointSoftness.h"
#include "engine/hydra/box2d/JointTranslationLimit.h"
#include "engine/hydra/box2d/PhysicsComponent.h"
#include "engine/hydra/box2d/QueryFilter.h"
#include "engine/hydra/box2d/RagdollComponent.h"
#include "engine/hydra/box2d/RayCastHit.h"
#include "engine/hydra/box2d/RigidBody.h"
#include "engine/hydra/box2d/TriggerCancel.h"
#include "engine/hydra/box2d/TriggerEnter.h"
#include "engine/hydra/box2d/TriggerExit.h"
#include "engine/math/AABB.h"
#include "engine/math/Vector2.h"
#include "engine/scene/CallbackSignal.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using namespace engine::hydra;
using namespace engine::hydra::box2d;
using V2f = Vector2<float>;

// Joint properties in degrees; the joint keeps radians.
constexpr float kDegreesPerRadian = 57.295776F;
// The inverse of the constant above, so an angle limit written in degrees reads back the same
// within float rounding: 90 * 0.017453292 is about 1.5707963, and that times 57.295776 is about 90
// again. Change the two together.
constexpr float kRadiansPerDegree = 0.017453292F;

// A joint's break signal as a script holds it: a handle of the joint, so that a script that keeps
// it after the joint is gone reaches nothing. Connecting reaches the joint's own signal while the
// joint lives, and does nothing after.
class LiveJointBreakSignal final : public JointBreakSignal {
public:
    // The base signal is default-built, and connectScriptFunction below never adds to it. Copying
    // this object as a plain JointBreakSignal would therefore carry no callback over, which is why
    // setBreakabilityOnBreak treats it apart.
    explicit LiveJointBreakSignal(const Joint& joint) : m_joint(joint) {}

    // The joint is asked for its signal on each call and the pointer is not kept, because it is
    // only good while the joint lives. When it comes back null the function is dropped without an
    // error to the script.
    void connectScriptFunction(const krlb::Ref& function) override {
        if (JointBreakSignal* const signal = m_joint.getOnBreak()) {
            signal->connectScriptFunction(function);
        }
    }

    // Lets setBreakabilityOnBreak get from the wrapper to the callback the joint holds at that
    // moment.
    [[nodiscard]] const Joint& joint() const { return m_joint; }

private:
    // Held by value, so the wrapper does not depend on the lifetime of the Joint object it was
    // built from.
    Joint m_joint;
};

// A new table of owned colliders at 1..n.
krlb::Ref colliderTable(lua_State* L, const std::vector<Collider>& colliders) {
    // The array part is sized up front for the known count. No colliders gives an empty table and
    // not nil, so a script can loop over the result without a check.
    lua_createtable(L, static_cast<int>(colliders.size()), 0);
    // Lua arrays start at 1: two colliders land at keys 1 and 2. The rawseti pops the pushed
    // value, so the table is back on top of the stack before the next turn.
    int key = 1;
    for (const Collider& collider : colliders) {
        krlb::Stack<Collider>::push(L, collider);
        lua_rawseti(L, -2, key++);
    }
    // The reference is taken while the table is still on the stack. Popping first would leave
    // nothing holding the table, and Lua could collect it.
    krlb::Ref table = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return table;
}

// ---- The component system

const V2f& gravity(const Box2DComponentSystem& system) {
    return system.getGravity();
}

// Builds a table with the fields collider, normal, intersection_point and t for the nearest hit. A
// miss returns an empty reference, so a script has to test the result before it reads a field.
krlb::Ref rayCastFindClosest(lua_State* L, Box2DComponentSystem& system, const V2f& from, const V2f& to,
                             const QueryFilter& filter) {
    // The last argument is a default RigidBody; scripts have no way to pass a body of their own
    // here, nor in the box and circle searches below.
    const std::optional<RayCastHit> hit = system.rayCastFindClosest(from, to, filter, RigidBody());
    if (!hit) {
        return {};
    }
    // Room for the four named fields set below. Each value is pushed on top of the table, which is
    // why the table sits at -2 in each setfield, and setfield pops the value again.
    lua_createtable(L, 0, 4);
    krlb::Stack<Collider>::push(L, hit->collider);
    lua_setfield(L, -2, "collider");
    krlb::Stack<V2f>::push(L, hit->normal);
    lua_setfield(L, -2, "normal");
    krlb::Stack<V2f>::push(L, hit->intersection_point);
    lua_setfield(L, -2, "intersection_point");
    lua_pushnumber(L, hit->t);
    lua_setfield(L, -2, "t");
    // Same order as in colliderTable: reference first, then pop, so that the stack ends as it
    // began and the table stays alive.
    krlb::Ref table = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return table;
}

// The vector argument is fixed at zero and is not open to scripts. The matches come back through
// colliderTable, so finding nothing gives an empty table.
krlb::Ref findAllCollidersWithCollider(lua_State* L, Box2DComponentSystem& system, const Collider& collider,
                                       const QueryFilter& filter) {
    std::vector<Collider> found;
    system.findAllCollidersWithCollider(collider, filter, V2f(0.0F, 0.0F), found);
    return colliderTable(L, found);
}

// The two points are corners, turned into a box before the search, not a centre and a size.
krlb::Ref findAllCollidersInAABB(lua_State* L, Box2DComponentSystem& system, const V2f& a, const V2f& b,
                                 const QueryFilter& filter) {
    std::vector<Collider> found;
    system.findAllCollidersInAABB(AABB::fromCorners(a, b), filter, RigidBody(), found);
    return colliderTable(L, found);
}

krlb::Ref findAllCollidersInCircle(lua_State* L, Box2DComponentSystem& system, const V2f& centre,
                                   float radius, const QueryFilter& filter) {
    std::vector<Collider> found;
    system.findAllCollidersInCircle(centre, radius, filter, RigidBody(), found);
    return colliderTable(L, found);
}

// The system has no debug values of its own to show; the argument is any engine object.
void addDebugVars(Box2DComponentSystem& /*system*/, const class_base& /*provider*/) {}

// ---- Query filters

void addFilterMask(QueryFilter& filter, std::int32_t bits) {
    // Adds bits and keeps those already set: a mask of 2 with 4 added becomes 6. Adding a bit
    // twice changes nothing.
    filter.collision_mask |= bits;
}
void removeFilterMask(QueryFilter& filter, std::int32_t bits) {
    // Clears only the given bits: 6 with 2 removed becomes 4. Bits that were not set are left
    // alone.
    filter.collision_mask &= ~bits;
}
bool filterDynamicOnly(const QueryFilter& filter) {
    return filter.dynamic_bodies_only;
}
void setFilterDynamicOnly(QueryFilter& filter, bool value) {
    filter.dynamic_bodies_only = value;
}
bool filterAwakeOnly(const QueryFilter& filter) {
    return filter.awake_only;
}
void setFilterAwakeOnly(QueryFilter& filter, bool value) {
    filter.awake_only = value;
}
bool filterHighPrecision(const QueryFilter& filter) {
    return filter.high_precision;
}
void setFilterHighPrecision(QueryFilter& filter, bool value) {
    filter.high_precision = value;
}
std::int32_t filterMask(const QueryFilter& filter) {
    return filter.collision_mask;
}
// Replaces the whole mask. Unlike collider categories, which pass through categoryBits, the
// filter's mask is stored with its full 32 bits.
void setFilterMask(QueryFilter& filter, std::int32_t mask) {
    filter.collision_mask = mask;
}
// This preset and the two below are passed on by const reference, so the QueryFilter functions
// must return objects that outlive the call, never temporaries.
const QueryFilter& allFilter() {
    return QueryFilter::all();
}
const QueryFilter& dynamicBodiesFilter() {
    return QueryFilter::dynamicBodies();
}
const QueryFilter& dynamicBodiesLowPFilter() {
    return QueryFilter::dynamicBodiesLowP();
}

// ---- Colliders and contact records

// Category bits are the 16-bit word of the collider's filter.
std::int32_t categoryBits(std::int32_t bits) {
    // Keeps the low 16 bits and widens them again without a sign: 0x10002 becomes 2, and -1
    // becomes 65535. A value with only higher bits, such as 0x10000, becomes 0. All four category
    // functions below go through here, so setting and testing agree on the same bits.
    return static_cast<std::int32_t>(static_cast<std::uint16_t>(bits));
}
void addColliderCategory(Collider& collider, std::int32_t bits) {
    collider.addCollisionCategory(categoryBits(bits));
}
void removeColliderCategory(Collider& collider, std::int32_t bits) {
    collider.removeCollisionCategory(categoryBits(bits));
}
void setColliderCategory(Collider& collider, std::int32_t bits) {
    collider.setCollisionCategory(categoryBits(bits));
}
bool hasColliderCategory(const Collider& collider, std::int32_t bits) {
    return collider.hasCollisionCategory(categoryBits(bits));
}

const V2f& collisionPosition(const Collision& collision) {
    return collision.getPosition();
}

// ---- Bodies

// The definition table's keys, each read raw (no script code runs): an absent key keeps the
// default, a value of the field's type sets it, and any other value (a numeric string too) sets it
// to zero.
ColliderDef colliderDefFrom(lua_State* L, int index) {
    // Starts from ColliderDef's own defaults, and only keys present in the table change it. For
    // example {density = 2, friction = "0.5", is_trigger = 1} gives density 2, friction 0 and
    // is_trigger false, with the other fields left at their defaults.
    ColliderDef def;
    // The field's type picks the rule at compile time, so a new field needs just one more read
    // line below. The index must be absolute, as pushing the key shifts positions counted from the
    // top, and it must hold a table, since lua_rawget does not check that itself.
    const auto read = [L, index](const char* key, auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        lua_pushstring(L, key);
        lua_rawget(L, index);
        if constexpr (std::is_same_v<Field, bool>) {
            // Nil means the key is absent and the default stays. Lua's own truth rule is not used:
            // a number or string would count as true there, but gives false here.
            if (!lua_isnil(L, -1)) {
                field = lua_isboolean(L, -1) && lua_toboolean(L, -1) != 0;
            }
        } else {
            // The exact type is tested because lua_isnumber also accepts strings that look like
            // numbers.
            if (lua_type(L, -1) == LUA_TNUMBER) {
                field = krlb::fromNumber<Field>(lua_tonumber(L, -1));
            } else if (!lua_isnil(L, -1)) {
                field = Field();
            }
        }
        // The rawget replaced the key with its value, so one pop balances the stack for every path
        // above, nil included.
        lua_pop(L, 1);
    };
    read("density", def.density);
    read("friction", def.friction);
    read("restitution", def.restitution);
    read("is_trigger", def.is_trigger);
    read("group_index", def.group_index);
    read("collision_categories", def.collision_categories);
    read("collision_mask", def.collision_mask);
    read("tag", def.tag);
    return def;
}

// The table is argument 2, after the body.
Collider createCircleCollider(lua_State* L, RigidBody& body, const krlb::Table& /*definition*/, float radius,
                              const V2f& centre) {
    // The definition is read from the stack by position and not from the typed parameter, which is
    // there for the binding's signature. Moving the table to another place in the parameter list
    // means changing the 2 here and in createBoxCollider.
    return body.createCircleCollider(colliderDefFrom(L, 2), radius, centre);
}

// The angle is handed to the body as given, with no conversion between degrees and radians here.
Collider createBoxCollider(lua_State* L, RigidBody& body, const krlb::Table& /*definition*/, const V2f& size,
                           const V2f& centre, float angle) {
    return body.createBoxCollider(colliderDefFrom(L, 2), size, centre, angle);
}

// A negative index finds the first collider, as index 0 does.
Collider colliderByIndex(const RigidBody& body, std::int32_t index) {
    // Only the lower end is clamped: -3 becomes 0, while an index past the last collider goes to
    // the body unchanged.
    return body.getColliderByIndex(index < 0 ? 0 : index);
}

// An integer, to be compared with the DynamicBody, KinematicBody and StaticBody constants on the
// RigidBody class.
std::int32_t bodyType(const RigidBody& body) {
    return body.getBodyType();
}
void setBodyType(RigidBody& body, std::int32_t type) {
    body.setBodyType(type);
}
V2f bodyLinearVelocity(const RigidBody& body) {
    return body.getLinearVelocity();
}

// Each joint function below makes its joint from the body it is called on to the other body. The
// argument order differs from kind to kind, so check it before copying a call from one to another.
Joint createWeldJoint(RigidBody& body, const RigidBody& other, const V2f& anchor,
                      const JointBreakability& breakability, bool collide) {
    return body.createWeldJoint(other, anchor, breakability, collide, std::string());
}

// Here the motor comes before the breakability; createPrismaticJoint takes these two the other way
// round.
Joint createRevoluteJoint(RigidBody& body, const RigidBody& other, const V2f& anchor,
                          const JointAngleLimit& limit, const JointMotor& motor,
                          const JointBreakability& breakability, bool collide) {
    return body.createRevoluteJoint(other, anchor, limit, motor, breakability, collide, std::string());
}

// Takes two anchors, where the weld and revolute joints take one, and the breakability comes
// before the softness.
Joint createDistanceJoint(RigidBody& body, const RigidBody& other, const V2f& anchorA, const V2f& anchorB,
                          const JointBreakability& breakability, const JointSoftness& softness,
                          bool collide) {
    return body.createDistanceJoint(other, anchorA, anchorB, breakability, softness, collide, std::string());
}

// The axis comes before the anchor. Both are V2f, so swapping them raises no type error and gives
// a wrong joint.
Joint createPrismaticJoint(RigidBody& body, const RigidBody& other, const V2f& axis, const V2f& anchor,
                           const JointTranslationLimit& limit, const JointBreakability& breakability,
                           const JointMotor& motor, bool collide) {
    return body.createPrismaticJoint(other, axis, anchor, limit, breakability, motor, collide, std::string());
}

// The second argument has no part in a spring; it is taken as any engine object or value of the
// physics classes and not read.
Joint createSpringJoint(RigidBody& body, const RigidBody& other, const krlb::Ref& /*unused*/,
                        const JointSoftness& softness, const JointTranslationLimit& limit, bool collide) {
    // No breakability is taken, unlike the other four kinds, so a script that wants one has to set
    // it on the returned joint.
    return body.createSpringJoint(other, softness, limit, collide, std::string());
}

// ---- Joints

std::string jointLabel(const Joint& joint) {
    return joint.getLabel();
}
void setJointLabel(Joint& joint, const std::string& label) {
    joint.setLabel(label);
}
std::int32_t jointType(const Joint& joint) {
    // The enum goes out as a plain integer, which scripts compare with Joint.RevoluteJoint,
    // Joint.WeldJoint and the other constants bound from the same enum.
    return static_cast<std::int32_t>(joint.getType());
}
bool jointBreakable(const Joint& joint) {
    return joint.isBreakable();
}
void setJointBreakable(Joint& joint, bool breakable) {
    joint.setBreakable(breakable);
}
// A handle-backed copy, nil when the joint is gone.
std::unique_ptr<LiveJointBreakSignal> jointOnBreak(const Joint& joint) {
    // Checked at the time of the read. A joint that dies later is handled by the wrapper itself,
    // whose connect then does nothing.
    if (!joint.isValid()) {
        return nullptr;
    }
    // Each read of on_break makes a new wrapper, but all wrappers of one joint lead to the same
    // signal, so connecting through any of them has the same effect.
    return std::make_unique<LiveJointBreakSignal>(joint);
}
float maxReactionForce(const Joint& joint) {
    return joint.getMaxReactionForce();
}
void setMaxReactionForce(Joint& joint, float force) {
    joint.setMaxReactionForce(force);
}
float maxReactionTorque(const Joint& joint) {
    return joint.getMaxReactionTorque();
}
void setMaxReactionTorque(Joint& joint, float torque) {
    joint.setMaxReactionTorque(torque);
}
bool motorEnabled(const Joint& joint) {
    return joint.isMotorEnabled();
}
void setMotorEnabled(Joint& joint, bool enabled) {
    joint.setMotorEnabled(enabled);
}
float motorSpeed(const Joint& joint) {
    return joint.getMotorSpeed();
}
void setMotorSpeed(Joint& joint, float speed) {
    joint.setMotorSpeed(speed);
}
// Bound for reading only. The limit is a separate value, set by the setMaxMotorTorque method.
float motorTorque(const Joint& joint) {
    return joint.getMotorTorque();
}
float jointLength(const Joint& joint) {
    return joint.getLength();
}
void setJointLength(Joint& joint, float length) {
    joint.setLength(length);
}
float frequencyHz(const Joint& joint) {
    return joint.getFrequencyHz();
}
void setFrequencyHz(Joint& joint, float frequency) {
    joint.setFrequencyHz(frequency);
}
float dampingRatio(const Joint& joint) {
    return joint.getDampingRatio();
}
void setDampingRatio(Joint& joint, float ratio) {
    joint.setDampingRatio(ratio);
}
float jointAngle(const Joint& joint) {
    return joint.getAngle() * kDegreesPerRadian;
}
bool angleLimited(const Joint& joint) {
    return joint.isAngleLimited();
}
void setAngleLimited(Joint& joint, bool limited) {
    joint.setAngleLimited(limited);
}
float lowerAngleLimit(const Joint& joint) {
    return joint.getLowerAngleLimit() * kDegreesPerRadian;
}
void setLowerAngleLimit(Joint& joint, float degrees) {
    joint.setLowerAngleLimit(degrees * kRadiansPerDegree);
}
float upperAngleLimit(const Joint& joint) {
    return joint.getUpperAngleLimit() * kDegreesPerRadian;
}
void setUpperAngleLimit(Joint& joint, float degrees) {
    joint.setUpperAngleLimit(degrees * kRadiansPerDegree);
}
bool translationLimited(const Joint& joint) {
    return joint.isTranslationLimited();
}
void setTranslationLimited(Joint& joint, bool limited) {
    joint.setTranslationLimited(limited);
}
// Translation limits are distances and pass through unscaled, unlike the angle limits.
float lowerTranslationLimit(const Joint& joint) {
    return joint.getLowerTranslationLimit();
}
void setLowerTranslationLimit(Joint& joint, float translation) {
    joint.setLowerTranslationLimit(translation);
}
float upperTranslationLimit(const Joint& joint) {
    return joint.getUpperTranslationLimit();
}
void setUpperTranslationLimit(Joint& joint, float translation) {
    joint.setUpperTranslationLimit(translation);
}

// The record's signal as a copy the script owns.
JointBreakSignal breakabilityOnBreak(const JointBreakability& breakability) {
    return breakability.on_break;
}
// A joint's live signal gives the joint's present callback.
void setBreakabilityOnBreak(JointBreakability& breakability, const JointBreakSignal& signal) {
    // The live form has to be caught before the plain assignment below, which would copy only its
    // base part and lose the callback that the joint holds.
    if (const auto* const live = dynamic_cast<const LiveJointBreakSignal*>(&signal)) {
        // Null when the joint is gone; the record then gets a fresh signal, which also clears
        // whatever it held before. The callback is copied at this moment, so a later connect on
        // the joint's signal does not replace the record's.
        const JointBreakSignal* const current = live->joint().getOnBreak();
        breakability.on_break = current != nullptr ? *current : JointBreakSignal();
        return;
    }
    breakability.on_break = signal;
}

// Bound once on the base class and used for the derived signals too. The call goes through the
// base reference, so a live joint signal runs its own version and reaches the joint.
void connectSignal(CallbackSignal& signal, const krlb::Ref& function) {
    signal.connectScriptFunction(function);
}
std::string signalName(const CallbackSignal& signal) {
    return signal.getTypeName();
}

// ---- Physics components

void applyForceAtCentre(PhysicsComponent& component, const V2f& force) {
    // One function for each argument count, since a binding needs one fixed signature.
    // Registration joins the pair under the single script name applyForce, and the impulse
    // functions below work the same way.
    component.applyForce(force);
}
void applyForceAtPoint(PhysicsComponent& component, const V2f& force, const V2f& point) {
    component.applyForce(force, point);
}
void applyImpulseAtCentre(PhysicsComponent& component, const V2f& impulse) {
    component.applyLinearImpulse(impulse);
}
void applyImpulseAtPoint(PhysicsComponent& component, const V2f& impulse, const V2f& point) {
    component.applyLinearImpulse(impulse, point);
}

// The bodies are taken as handles first: a function that destroys the component or its bodies
// leaves the handles empty instead of the walk in freed storage.
void visitBodies(PhysicsComponent& component, const krlb::Function& function) {
    std::vector<RigidBody> bodies;
    // The walk inside the component ends before any script code runs, so a body that a script adds
    // during the calls is not visited in this round.
    component.visitBodies([&bodies](const RigidBody& body) { bodies.push_back(body); });
    // Every gathered handle is passed on, even one emptied by an earlier call, so the script
    // function should test isValid if it may destroy bodies. It gets a copy of the handle, and its
    // return value is ignored.
    for (const RigidBody& body : bodies) {
        (void)function(RigidBody(body));
    }
}

RigidBody componentBody(const BasicPhysicsComponent& component) {
    return component.getBody();
}

// The script chooses only position and angle; everything else comes from a default BodyDef and can
// be changed on the returned body.
RigidBody createSubBody(CompositePhysicsComponent& component, const V2f& position, float angle) {
    return component.createSubBody(position, angle, BodyDef());
}

// The result of addBone goes back to the script, which can use it to tell whether the bone was
// taken.
bool addRagdollBone(Box2DSkeletonRagdollComponent& ragdoll, const std::string& bone, const RigidBody& body) {
    return ragdoll.addBone(bone, body);
}

krlb::Ref behaviorLua(const Box2DBehavior& behavior) {
    return behavior.getLua();
}
// Replaces the table that later messages are looked up in. The setter only stores it: the new
// table's "attached" is not called, so a script that swaps tables must do its own setup.
void setBehaviorLua(Box2DBehavior& behavior, krlb::Ref value) {
    behavior.setLua(std::move(value));
}

// ---- Messages: every read is a copy of its own.

template <class M>
GameObjectHandle messageOther(const M& message) {
    // Returned by value because the message itself is valid only during the handler call; a script
    // may keep the handle after that, but not the message.
    return message.getOther();
}
template <class M>
Collider messageCollider(const M& message) {
    return message.getCollider();
}
template <class M>
Collider messageOwnedCollider(const M& message) {
    return message.getOwnedCollider();
}
template <class M>
Collision messageCollision(const M& message) {
    return message.getCollision();
}

// For messages that carry a contact record. M needs all four getters, so a message type without
// getCollision does not compile here, which is why CollisionEnd is bound by hand.
template <class M>
void bindPointMessage(lua_State* L, const char* name) {
    hydra::detail::bindClass<M>(L, name)
        .template readOnly<&messageOther<M>>("other")
        .template readOnly<&messageCollider<M>>("collider")
        .template readOnly<&messageOwnedCollider<M>>("owned_collider")
        .template readOnly<&messageCollision<M>>("collision");
}

// Trigger messages show scripts only the other object, with no colliders and no contact record.
template <class M>
void bindTriggerMessage(lua_State* L, const char* name) {
    hydra::detail::bindClass<M>(L, name).template readOnly<&messageOther<M>>("other");
}

}  // namespace

// Binds everything except the skeleton ragdoll. A null state is ignored without an error. The
// order of the blocks matters where one class names another as its base.
void registerBox2DBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    // The plain value classes below are defined in the global table through this scope, while
    // components and messages go through bindClass, which takes the state itself.
    const krlb::Scope root(krlb::globals(L));

    // The searches return new tables or an empty reference, while gravity and the two render flags
    // can be both read and assigned.
    hydra::detail::bindClass<Box2DComponentSystem>(L, "Box2DComponentSystem")
        .property<&gravity, &Box2DComponentSystem::setGravity>("gravity")
        .method<&rayCastFindClosest>("rayCastFindClosest")
        .method<&findAllCollidersWithCollider>("findAllCollidersWithCollider")
        .method<&findAllCollidersInAABB>("findAllCollidersInAABB")
        .method<&findAllCollidersInCircle>("findAllCollidersInCircle")
        .method<&addDebugVars>("addDebugVars")
        .property<&Box2DComponentSystem::getRenderWorldDebug, &Box2DComponentSystem::setRenderWorldDebug>(
            "render_world_debug")
        .property<&Box2DComponentSystem::getRenderRaycasts, &Box2DComponentSystem::setRenderRaycasts>(
            "render_raycasts");

    // No constructor is bound: scripts get colliders from a body, a search or a message. The
    // category functions go through the 16-bit adapters, and the tag can be read but not changed.
    krlb::defineClass<Collider>(root, "Collider")
        .property<&Collider::getFriction, &Collider::setFriction>("friction")
        .property<&Collider::getRestitution, &Collider::setRestitution>("restitution")
        .method<&addColliderCategory>("addCollisionCategory")
        .method<&removeColliderCategory>("removeCollisionCategory")
        .method<&setColliderCategory>("setCollisionCategory")
        .method<&hasColliderCategory>("hasCollisionCategory")
        .readOnly<&Collider::getTag>("tag")
        .method<&Collider::getBody>("getBody")
        .method<&Collider::getGameObject>("getGameObject");
    // The category constants live on this class, so a script writes Collision.GameCategory1 both
    // for a collider's categories and for a filter's mask.
    krlb::defineClass<Collision>(root, "Collision")
        .readOnly<&collisionPosition>("position")
        .readOnly<&Collision::getNormal>("normal")
        .readOnly<&Collision::getApproachVelocity>("approach_velocity")
        .constant("NoCollisionCategory", CollisionCategory::NoCollisionCategory)
        .constant("DefaultCategory", CollisionCategory::DefaultCategory)
        .constant("GameCategory1", CollisionCategory::GameCategory1)
        .constant("GameCategory2", CollisionCategory::GameCategory2)
        .constant("GameCategory3", CollisionCategory::GameCategory3)
        .constant("GameCategory4", CollisionCategory::GameCategory4)
        .constant("GameCategory5", CollisionCategory::GameCategory5)
        .constant("GameCategory6", CollisionCategory::GameCategory6)
        .constant("GameCategory7", CollisionCategory::GameCategory7)
        .constant("GameCategory8", CollisionCategory::GameCategory8)
        .constant("GameCategory9", CollisionCategory::GameCategory9);
    // Scripts can build a filter of their own with the constructor and fill in its fields, or
    // start from one of the three static presets.
    krlb::defineClass<QueryFilter>(root, "QueryFilter")
        .constructor<>()
        .property<&filterDynamicOnly, &setFilterDynamicOnly>("dynamic_bodies_only")
        .property<&filterMask, &setFilterMask>("collision_mask")
        .property<&filterAwakeOnly, &setFilterAwakeOnly>("awake_only")
        .property<&filterHighPrecision, &setFilterHighPrecision>("high_precision")
        .method<&addFilterMask>("addCollisionMask")
        .method<&removeFilterMask>("removeCollisionMask")
        .defStatic<&allFilter>("all")
        .defStatic<&dynamicBodiesFilter>("dynamicBodies")
        .defStatic<&dynamicBodiesLowPFilter>("dynamicBodiesLowP");

    // Kept in a variable because the class is filled in two steps: the functions that create
    // joints are added further down, once Joint and the records they take are defined.
    auto rigidBody = krlb::defineClass<RigidBody>(root, "RigidBody");
    rigidBody.method<&RigidBody::isValid>("isValid")
        .method<&RigidBody::getGameObject>("getGameObject")
        .property<&RigidBody::isAwake, &RigidBody::setAwake>("awake")
        .property<&RigidBody::canSleep, &RigidBody::setCanSleep>("can_sleep")
        .property<&bodyType, &setBodyType>("body_type")
        .readOnly<&RigidBody::getPosition>("position")
        .readOnly<&RigidBody::getCenterOfMass>("center_of_mass")
        .readOnly<&RigidBody::getRotation>("rotation")
        .readOnly<&bodyLinearVelocity>("linear_velocity")
        .readOnly<&RigidBody::getMass>("mass")
        .property<&RigidBody::isBullet, &RigidBody::setBullet>("bullet")
        .method<&RigidBody::setTransform>("setTransform")
        .method<&createCircleCollider>("createCircleCollider")
        .method<&createBoxCollider>("createBoxCollider")
        .method<&colliderByIndex>("getColliderByIndex")
        .constant("DynamicBody", BodyDef::kDynamic)
        .constant("KinematicBody", BodyDef::kKinematic)
        .constant("StaticBody", BodyDef::kStatic);

    // The base signal class is shared with other signal types and may be bound already; defining
    // it again is avoided. It must exist before the joint signal below, which names it as its
    // base.
    if (!krlb::isBound<CallbackSignal>(L)) {
        krlb::defineClass<CallbackSignal>(root, "CallbackSignal")
            .method<&connectSignal>("connect")
            .operation<&signalName>("__tostring");
    }
    (void)krlb::defineClass<JointBreakSignal, CallbackSignal>(root,
                                                              "TypedCallbackSignal<void (const Joint&)>");
    // Scripts reach the live form only through Joint.on_break; it has no global name.
    if (!krlb::isBound<LiveJointBreakSignal>(L)) {
        (void)krlb::defineClass<LiveJointBreakSignal, JointBreakSignal>(krlb::Scope(krlb::Ref(L)),
                                                                        "JointBreakSignal");
    }
    // This record and the four below are built by scripts, filled in and passed to the functions
    // that create joints. The signal goes through adapters so that a joint's live signal can be
    // assigned as well.
    krlb::defineClass<JointBreakability>(root, "JointBreakability")
        .constructor<>()
        .property<&JointBreakability::max_reaction_force>("max_reaction_force")
        .property<&JointBreakability::max_torque>("max_torque")
        .property<&breakabilityOnBreak, &setBreakabilityOnBreak>("on_break");
    // Bound straight to the fields, so values pass without the degree conversion that
    // lower_angle_limit and upper_angle_limit on Joint apply.
    krlb::defineClass<JointAngleLimit>(root, "JointAngleLimit")
        .constructor<>()
        .property<&JointAngleLimit::lower_limit>("lower_limit")
        .property<&JointAngleLimit::upper_limit>("upper_limit");
    krlb::defineClass<JointTranslationLimit>(root, "JointTranslationLimit")
        .constructor<>()
        .property<&JointTranslationLimit::lower_translation_limit>("lower_translation_limit")
        .property<&JointTranslationLimit::upper_translation_limit>("upper_translation_limit");
    krlb::defineClass<JointMotor>(root, "JointMotor")
        .constructor<>()
        .property<&JointMotor::speed>("speed")
        .property<&JointMotor::max_torque>("max_torque");
    krlb::defineClass<JointSoftness>(root, "JointSoftness")
        .constructor<>()
        .property<&JointSoftness::frequency_hz>("frequency_hz")
        .property<&JointSoftness::damping_ratio>("damping_ratio")
        .property<&JointSoftness::initial_compression_ratio>("initial_compression_ratio");
    // No constructor is bound, as joints come from RigidBody's create functions. on_break cannot
    // be assigned: a script connects to the signal it reads. The kind constants are cast to double
    // because they are stored as Lua numbers.
    krlb::defineClass<Joint>(root, "Joint")
        .property<&jointLabel, &setJointLabel>("label")
        .readOnly<&jointType>("type")
        .method<&Joint::getBodyA>("getBodyA")
        .method<&Joint::getBodyB>("getBodyB")
        .method<&Joint::getObjectA>("getObjectA")
        .method<&Joint::getObjectB>("getObjectB")
        .method<&Joint::wakeUpConnectedBodies>("wakeUpConnectedBodies")
        .property<&jointBreakable, &setJointBreakable>("breakable")
        .readOnly<&jointOnBreak>("on_break")
        .property<&maxReactionForce, &setMaxReactionForce>("max_reaction_force")
        .property<&maxReactionTorque, &setMaxReactionTorque>("max_reaction_torque")
        .property<&motorEnabled, &setMotorEnabled>("motor_enabled")
        .property<&motorSpeed, &setMotorSpeed>("motor_speed")
        .readOnly<&motorTorque>("motor_torque")
        .method<&Joint::setMaxMotorTorque>("setMaxMotorTorque")
        .method<&Joint::getStartLength>("getStartLength")
        .property<&jointLength, &setJointLength>("length")
        .property<&frequencyHz, &setFrequencyHz>("frequency_hz")
        .property<&dampingRatio, &setDampingRatio>("damping_ratio")
        .method<&jointAngle>("getAngle")
        .property<&angleLimited, &setAngleLimited>("angle_limited")
        .property<&lowerAngleLimit, &setLowerAngleLimit>("lower_angle_limit")
        .property<&upperAngleLimit, &setUpperAngleLimit>("upper_angle_limit")
        .method<&Joint::getTranslation>("getTranslation")
        .property<&translationLimited, &setTranslationLimited>("translation_limited")
        .property<&lowerTranslationLimit, &setLowerTranslationLimit>("lower_translation_limit")
        .property<&upperTranslationLimit, &setUpperTranslationLimit>("upper_translation_limit")
        .constant("UnknownJoint", static_cast<double>(JointKind::Unknown))
        .constant("RevoluteJoint", static_cast<double>(JointKind::Revolute))
        .constant("HingeJoint", static_cast<double>(JointKind::Hinge))
        .constant("PrismaticJoint", static_cast<double>(JointKind::Prismatic))
        .constant("WeldJoint", static_cast<double>(JointKind::Weld))
        .constant("DistanceJoint", static_cast<double>(JointKind::Distance))
        .constant("SpringJoint", static_cast<double>(JointKind::Spring))
        .constant("PulleyJoint", static_cast<double>(JointKind::Pulley));

    // Second part of the RigidBody class, adding to the definition begun above and not starting a
    // new one.
    rigidBody.method<&createWeldJoint>("createWeldJoint")
        .method<&createRevoluteJoint>("createRevoluteJoint")
        .method<&createDistanceJoint>("createDistanceJoint")
        .method<&createPrismaticJoint>("createPrismaticJoint")
        .method<&createSpringJoint>("createSpringJoint");

    using krlb::Fn;
    // The functions bound here are there for the component types defined next as well as for this
    // one. visitBodies is the general way to reach the bodies; the basic component below also
    // offers getBody.
    hydra::detail::bindClass<PhysicsComponent>(L, "PhysicsComponent")
        .method<&PhysicsComponent::setCollisionCategory>("setCollisionCategory")
        .method<&PhysicsComponent::addCollisionCategory>("addCollisionCategory")
        .method<&PhysicsComponent::removeCollisionCategory>("removeCollisionCategory")
        .method<&PhysicsComponent::addCollisionMask>("addCollisionMask")
        .method<&PhysicsComponent::removeCollisionMask>("removeCollisionMask")
        .method("applyForce", krlb::overloads<Fn<&applyForceAtCentre>, Fn<&applyForceAtPoint>>)
        .method<&PhysicsComponent::applyTorque>("applyTorque")
        .method("applyLinearImpulse", krlb::overloads<Fn<&applyImpulseAtCentre>, Fn<&applyImpulseAtPoint>>)
        .method<&PhysicsComponent::applyAngularImpulse>("applyAngularImpulse")
        .method<&PhysicsComponent::setTransform>("setTransform")
        .method<&PhysicsComponent::setBodyType>("setBodyType")
        .method<&PhysicsComponent::getLinearVelocity>("getLinearVelocity")
        .method<&PhysicsComponent::setLinearVelocity>("setLinearVelocity")
        .method<&PhysicsComponent::getAngularVelocity>("getAngularVelocity")
        .method<&PhysicsComponent::setAngularVelocity>("setAngularVelocity")
        .method<&PhysicsComponent::getMass>("getMass")
        .method<&visitBodies>("visitBodies");
    hydra::detail::bindClass<BasicPhysicsComponent>(L, "BasicPhysicsComponent")
        .method<&componentBody>("getBody");
    hydra::detail::bindClass<CompositePhysicsComponent>(L, "CompositePhysicsComponent")
        .method<&createSubBody>("createSubBody");
    (void)hydra::detail::bindClass<RagdollComponent>(L, "RagdollComponent");
    hydra::detail::bindClass<Box2DBehavior>(L, "Box2DBehavior")
        .property<&behaviorLua, &setBehaviorLua>("lua");

    // Start and stay messages have the same four properties, so they share one helper.
    bindPointMessage<CollisionStart>(L, "CollisionStart");
    bindPointMessage<CollisionStay>(L, "CollisionStay");
    // Has no collision property, so a script that needs the contact position or normal must keep
    // it from an earlier start or stay message.
    hydra::detail::bindClass<CollisionEnd>(L, "CollisionEnd")
        .readOnly<&messageOther<CollisionEnd>>("other")
        .readOnly<&messageOwnedCollider<CollisionEnd>>("owned_collider")
        .readOnly<&messageCollider<CollisionEnd>>("collider");
    bindTriggerMessage<TriggerEnter>(L, "TriggerEnter");
    bindTriggerMessage<TriggerCancel>(L, "TriggerCancel");
    bindTriggerMessage<TriggerExit>(L, "TriggerExit");
}

// Separate from the main registration, so a caller can leave the skeleton ragdoll out. Its addBone
// takes a RigidBody, a class bound by registerBox2DBindings, so scripts need both registrations to
// use it.
void registerBox2DRagdollBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    hydra::detail::bindClass<Box2DSkeletonRagdollComponent>(L, "Box2DSkeletonRagdollComponent")
        .method<&addRagdollBone>("addBone");
}

}  // namespace engine::lua
