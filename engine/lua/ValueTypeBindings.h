#pragma once
// Script classes of the small value types (v2i, v2f, v3f, coloroffsetf, colorf), the clock
// (timer.getTime), the debug print (dbg.print) and the scalar helpers reprojectf, lerpf, smoothf,
// clampf and clampi. Bound first, since every later binding that takes or returns a vector or a
// colour relies on these classes.

#include <lua.hpp>

namespace engine::lua {

void registerValueTypeBindings(lua_State* L);
// Runs right after the value types; binds nothing.
void registerBindingsHook(lua_State* L);

}  // namespace engine::lua
