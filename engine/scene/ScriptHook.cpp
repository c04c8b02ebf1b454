#include "engine/scene/ScriptHook.h"

#include "krlb/Error.h"
#include "krlb/Protected.h"

namespace engine::detail {

namespace {

// (table, key) -> table[key], metamethods included.
int lookupField(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// The lookup function, made once per VM and kept in its registry, so that hooks called every frame
// do not make a new closure each time.
char g_lookup_key = 0;

void pushLookup(lua_State* L) {
    lua_pushlightuserdata(L, &g_lookup_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) {
        return;
    }
    lua_pop(L, 1);
    lua_pushcfunction(L, &lookupField);
    lua_pushlightuserdata(L, &g_lookup_key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

bool pushScriptMethod(const krlb::Ref& table, const char* name) {
    lua_State* const L = table.state();
    if (L == nullptr) {
        return false;
    }
    const int top = lua_gettop(L);
    table.push(L);
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    pushLookup(L);
    lua_pushvalue(L, -2);
    lua_pushstring(L, name);
    if (krlb::protectedCall(L, 2, 1, 0) != 0) {
        krlb::scriptErrorCallback(krlb::formatError(L));
        lua_settop(L, top);
        return false;
    }
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    lua_insert(L, -2);
    return true;
}

void callPushedScriptMethod(lua_State* L, int nargs) {
    const int base = lua_gettop(L) - nargs - 1;
    if (krlb::protectedCall(L, nargs, 0, 0) != 0) {
        krlb::scriptErrorCallback(krlb::formatError(L));
    }
    lua_settop(L, base);
}

}  // namespace engine::detail
