#include "krlb/Protected.h"

#include "krlb/CallObserver.h"
#include "krlb/Error.h"
#include "krlb/Registry.h"

namespace krlb {

namespace {

enum Access : int { kGet = 1, kSet = 2, kEqual = 3 };

// (operation, a, b[, value]): the access itself, run inside the protected call.
int access(lua_State* L) {
    switch (static_cast<int>(lua_tointeger(L, 1))) {
        case kGet:
            lua_gettable(L, 2);
            return 1;
        case kSet:
            lua_settable(L, 2);
            return 0;
        default:
            lua_pushboolean(L, lua_equal(L, 2, 3));
            return 1;
    }
}

// One function per VM, kept in the registry: native code reads script tables every frame, and a
// new closure for each read would be garbage for the collector.
const char kAccessKey = 0;

void pushAccess(lua_State* L) {
    detail::pushKept(L, &kAccessKey, LUA_TFUNCTION, [L] { lua_pushcfunction(L, &access); });
}

int absolute(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// A table without a metatable runs no script code when it is read, written or compared, so it
// needs no protected call: the common case, and the one native code meets every frame.
bool isPlainTable(lua_State* L, int index) {
    if (!lua_istable(L, index)) {
        return false;
    }
    if (lua_getmetatable(L, index) == 0) {
        return true;
    }
    lua_pop(L, 1);
    return false;
}

// Runs the access pushed above `top` with its arguments; reports and restores the stack to `top`
// on failure.
bool runAccess(lua_State* L, int top, int nargs, int nresults) {
    if (protectedCall(L, nargs, nresults, 0) == 0) {
        return true;
    }
    scriptErrorCallback(formatError(L));
    lua_settop(L, top);
    return false;
}

}  // namespace

int detail::observedCall(lua_State* L, int nargs, int nresults, int errfunc, CallObserver& observer) {
    if (!observer.enter(L)) {
        // The reason takes the function's place, as a failed call leaves its error value.
        lua_replace(L, -(nargs + 2));
        lua_pop(L, nargs);
        if (errfunc != 0) {
            lua_pushvalue(L, errfunc);
            lua_insert(L, -2);
            // A handler that fails leaves its own error in place of the reason, as with lua_pcall.
            (void)lua_pcall(L, 1, 1, 0);
        }
        return LUA_ERRRUN;
    }
    const int status = lua_pcall(L, nargs, nresults, errfunc);
    observer.leave(L, status);
    return status;
}

bool protectedGetField(lua_State* L, int index, const char* name) {
    index = absolute(L, index);
    if (isPlainTable(L, index)) {
        lua_getfield(L, index, name);
        return true;
    }
    const int top = lua_gettop(L);
    pushAccess(L);
    lua_pushinteger(L, kGet);
    lua_pushvalue(L, index);
    lua_pushstring(L, name);
    if (runAccess(L, top, 3, 1)) {
        return true;
    }
    lua_pushnil(L);
    return false;
}

bool protectedGetKey(lua_State* L, int index) {
    index = absolute(L, index);
    if (isPlainTable(L, index)) {
        lua_rawget(L, index);
        return true;
    }
    const int top = lua_gettop(L) - 1;
    pushAccess(L);
    lua_pushinteger(L, kGet);
    lua_pushvalue(L, index);
    lua_pushvalue(L, top + 1);
    if (runAccess(L, top + 1, 3, 1)) {
        lua_replace(L, top + 1);
        return true;
    }
    lua_settop(L, top);
    lua_pushnil(L);
    return false;
}

bool protectedSetField(lua_State* L, int index, const char* name) {
    index = absolute(L, index);
    if (isPlainTable(L, index)) {
        lua_setfield(L, index, name);
        return true;
    }
    const int top = lua_gettop(L) - 1;
    pushAccess(L);
    lua_pushinteger(L, kSet);
    lua_pushvalue(L, index);
    lua_pushstring(L, name);
    lua_pushvalue(L, top + 1);
    const bool set = runAccess(L, top + 1, 4, 0);
    lua_settop(L, top);
    return set;
}

bool protectedEqual(lua_State* L, int a, int b, bool& equal) {
    a = absolute(L, a);
    b = absolute(L, b);
    if (isPlainTable(L, a) || isPlainTable(L, b)) {
        equal = lua_rawequal(L, a, b) != 0;
        return true;
    }
    const int top = lua_gettop(L);
    pushAccess(L);
    lua_pushinteger(L, kEqual);
    lua_pushvalue(L, a);
    lua_pushvalue(L, b);
    equal = false;
    if (!runAccess(L, top, 3, 1)) {
        return false;
    }
    equal = lua_toboolean(L, -1) != 0;
    lua_settop(L, top);
    return true;
}

}  // namespace krlb
