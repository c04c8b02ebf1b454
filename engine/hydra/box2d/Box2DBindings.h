#pragma once
// The script classes of the 2D physics: the component system with its queries, query filters,
// colliders, contact records, bodies, joints with their parameter records and break signal, the
// physics components, the script behaviour and the six collision and trigger messages. A program's
// binding root runs it after the engine, entity and geometry bindings.

#include <lua.hpp>

namespace engine::lua {

// In this order, each class after its script base and after every class its members give:
//  1. Box2DComponentSystem;
//  2. Collider, Collision (with the category constants), QueryFilter;
//  3. RigidBody (with the body type constants), without its joint creators;
//  4. CallbackSignal when no other binder bound it yet, the joint break signal, JointBreakability,
//     JointAngleLimit, JointTranslationLimit, JointMotor, JointSoftness, Joint (with the kinds);
//  5. the joint creators of RigidBody;
//  6. PhysicsComponent, BasicPhysicsComponent, CompositePhysicsComponent, RagdollComponent,
//     Box2DBehavior;
//  7. CollisionStart, CollisionStay, CollisionEnd, TriggerEnter, TriggerCancel, TriggerExit.
// Every object argument and self is tested against its class: a wrong value, or a component or
// message that is gone, raises the bad-argument error. Running it again in a VM binds nothing twice.
void registerBox2DBindings(lua_State* L);

// Box2DSkeletonRagdollComponent, with `addBone(bone name, body)`, which lists a bone for a body;
// right after registerBox2DBindings.
void registerBox2DRagdollBindings(lua_State* L);

}  // namespace engine::lua
