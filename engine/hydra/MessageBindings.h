#pragma once

#include <lua.hpp>

namespace engine::hydra {

// "Message" and "GameObject_GatherPropertiesMessage".
void registerMessageBindings(lua_State* L);

}  // namespace engine::hydra
