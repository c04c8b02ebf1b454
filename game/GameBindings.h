#pragma once
// The game's binding root: what the game's scripts see. It runs the program's bindings (below), then
// binds the game's classes (GameEngine, MainGame, the friends' score list "FriendScoreListCache" with
// its entries "FriendScoreEntry", the game's members of GameObjectHandle, GameOptions, UserData) and
// last sets the globals g_engine (the single game engine, borrowed), KRS_DEBUG and TESTBED (both
// false). The classes of the run's world and its native behaviours join in their place once they
// exist.
//
// The game's GameObjectHandle members (x, y, z, position, temp_position, temp_world_position, lua,
// box2d_lua) refuse a handle whose object is gone with the bad-argument error, also when another
// object holds its slot now; the object is given a transform when it has none. temp_position and
// temp_world_position answer a const v3f from a ring of four shared by both, valid until four more
// have been read; lua and box2d_lua answer nil for an object without such a behaviour.
//
// FriendScoreEntry's score is set as a signed 32-bit number widened with its sign into the unsigned
// field (-1 reads 2^64 - 1); a number past that range is clamped, NaN stores 0. Setting person to nil
// leaves the entry without one. buildFriendScoresLuaTable(n) takes the first n entries (n truncated;
// none for a missing, NaN or negative n).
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
