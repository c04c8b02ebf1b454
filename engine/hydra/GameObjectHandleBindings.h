#pragma once

#include <lua.hpp>

#include "engine/hydra/GameObjectHandle.h"
#include "engine/lua/NativeMemoryCharge.h"

namespace engine::hydra {

class GameObjectManager;

// The native memory of an object that a script is about to make in `manager`'s world, charged to
// the script's VM (engine::lua::ScriptLimiter::chargeNative, which raises when the cap is reached);
// empty when there is no manager. `what` names the operation in the error.
[[nodiscard]] lua::NativeMemoryCharge chargeGameObject(lua_State* L, const GameObjectManager* manager,
                                                       const char* what);
// Hands the charge to the object that was made, if one was.
void adoptGameObjectCharge(const GameObjectHandle& made, lua::NativeMemoryCharge charge);

// "GameObjectHandle": what scripts hold of a game object, resolved anew by every operation, and its
// child iterator ("GameObjectIterator").
void registerGameObjectHandleBindings(lua_State* L);

}  // namespace engine::hydra
