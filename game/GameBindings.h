#pragma once
// The game's binding root: what the game's scripts see. It runs the program's bindings (below), then
// binds the game's classes (GameEngine, MainGame, GameOptions, UserData) and last sets the globals
// g_engine (the single game engine, borrowed), KRS_DEBUG and TESTBED (both false). The classes of the
// run's world and its native behaviours join in their place, between the platform's and the game's
// classes, once they exist.
//
// UserData's family members and setWornCostume need a string id: a missing one (nil, or no string)
// raises the bad-argument error, and so does one holding a zero byte, which the store's keys cannot
// hold.

#include <lua.hpp>

namespace game {

// Every binding of the engine and the platform, in their order: the engine's binding root, the entity
// core's, the geometry, the physics with its ragdolls, the skeletons, the particle effects, then the
// platform services'. A program without the game (the demo) binds this alone.
void registerProgramBindings(lua_State* L);

void registerGameBindings(lua_State* L);

}  // namespace game
