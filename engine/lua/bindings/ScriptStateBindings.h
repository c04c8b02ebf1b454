#pragma once
// Script classes of the script state: LuaState (LuaState.get()), its collection strategies
// (LuaStateGarbageCollectionStrategy and the three kinds scripts can make and push) and the random
// generator class `random`. The engine binding root runs this right after the class information.

#include <lua.hpp>

namespace engine::lua {

void registerScriptStateBindings(lua_State* L);

}  // namespace engine::lua
