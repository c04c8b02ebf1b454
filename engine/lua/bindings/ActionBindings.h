#pragma once
// Script classes of the actions: the base and container classes, and every action a script can make
// and hand to an actor or a container (sequences, loops, splits, timed and interpolating actions,
// waits, script callbacks, destruction), with the curve constants of InterpAction. The engine binding
// root runs this after the engine class and before the actors, which take actions.

#include <lua.hpp>

namespace engine::lua {

void registerActionBindings(lua_State* L);

}  // namespace engine::lua
