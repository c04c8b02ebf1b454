#pragma once

#include <lua.hpp>

namespace engine::hydra {

// "WorldGlobal", "World" and "BasicWorld". Binds "ActorBase" and "Game" first when nothing has.
void registerWorldBindings(lua_State* L);

}  // namespace engine::hydra
