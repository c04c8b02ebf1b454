#pragma once
// The script classes of skeletal animation in the entity worlds: the skeleton component system, the
// skeleton component with its animation options tables and constants, bone attachments, the
// ragdoll's skeleton side, the four animation messages that scripts hear and the script behaviour
// that hands them on. A program's binding root runs it after the entity and physics bindings.

#include <lua.hpp>

namespace engine::lua {

// In this order, each class after its script base: SkeletonResource and GrannySceneResource (each with
// `load`; the scene with its spawns, whose results are new tables of new handles),
// SkeletonComponentSystem, SkeletonComponent,
// SkeletonAttachmentComponent, SkeletonRagdollComponent, SkeletonComponent_onAnimationStarted,
// ...WillStop, ...Stopped, ...Event, SkeletonLuaBehavior. Every self and object argument is tested
// against its class: a wrong value, or a component or message that is gone, raises the
// bad-argument error. Running it again in a VM binds nothing twice.
void registerSkeletonBindings(lua_State* L);

}  // namespace engine::lua
