#pragma once
// Values the binding library keeps once per VM in the registry, under the address of a static of
// its own, so that no script or other native code can reach or replace them by name.

#include <lua.hpp>

namespace krlb::detail {

// Pushes the value kept under `key`; when none of type `type` is kept yet, runs `make` (which
// pushes one value), keeps that and leaves it on the stack.
template <class Make>
void pushKept(lua_State* L, const void* key, int type, Make&& make) {
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_type(L, -1) == type) {
        return;
    }
    lua_pop(L, 1);
    make();
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace krlb::detail
