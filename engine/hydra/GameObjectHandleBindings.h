#pragma once

#include <lua.hpp>

namespace engine::hydra {

// "GameObjectHandle": what scripts hold of a game object, resolved anew by every operation, and its
// child iterator ("GameObjectIterator").
void registerGameObjectHandleBindings(lua_State* L);

}  // namespace engine::hydra
