#pragma once
// The engine's binding root: every script class of the engine, bound into a VM in one fixed order,
// and the globals KRS_DEBUG and g_random. A program's own binding root (the game's, the runner's)
// runs it first, then the entity, geometry and other bindings, then its own classes.

#include <lua.hpp>

namespace engine::lua {

// In this order, each class after its script base:
//  1. class_base and __class_info (engine::class_base, engine::casting::class_info);
//  2. the script state: the collection strategies, LuaState and random (registerScriptStateBindings);
//  3. the module binders of URIs, resources, meshes, textures, input events, localized strings,
//     device information and audio, in that order;
//  4. Engine and DebugVarsProvider (registerEngineClassBindings);
//  5. the module binders of actions (registerActionBindings), actors (registerActorBindings),
//     cameras, widgets and UI layouts, and text formats, in that order;
//  6. the globals: KRS_DEBUG false, and g_random the process-wide generator (engine::random::instance),
//     borrowed.
// A module that has no bindings yet is left out of its place until it has them. Running the root
// again in a VM binds nothing twice.
void registerEngineBindings(lua_State* L);

}  // namespace engine::lua
