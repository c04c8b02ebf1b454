#include "krlb/Error.h"

#include <cstdio>
#include <cstdlib>

#include "krlb/ClassMetatable.h"
#include "krlb/ObjectHolder.h"
#include "krlb/Registry.h"

namespace krlb {

namespace {
void putsReport(const char* text) {
    std::puts(text);
}

// Registry key of the weak table: native function -> debug name.
const char kDebugNamesKey = 0;
}  // namespace

ErrorCallback bindingErrorCallback = &putsReport;
ErrorCallback scriptErrorCallback = &putsReport;

void pushFunction(lua_State* L, lua_CFunction f, const char* debugName) {
    lua_pushcclosure(L, f, 0);
    if (debugName != nullptr) {
        nameFunction(L, -1, debugName);
    }
}

void nameFunction(lua_State* L, int index, const char* debugName) {
    index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    detail::pushKept(L, &kDebugNamesKey, LUA_TTABLE, [L] {
        lua_createtable(L, 0, 64);
        lua_createtable(L, 0, 1);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
    });
    lua_pushvalue(L, index);
    lua_pushstring(L, debugName);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void raise(lua_State* L, const std::string& message) {
    luaL_where(L, 1);
    lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
    lua_error(L);
    std::abort();  // lua_error does not return
}

void argumentError(lua_State* L, int index, const char* expected) {
    {
        char number[64];
        std::snprintf(number, sizeof number, "%f", static_cast<double>(index));
        std::string message = "bad argument ";
        message += number;
        message += " to '" + detail::currentFunctionName(L) + "' (";
        message += expected != nullptr ? expected : "";
        message += " expected, got " + detail::typeName(L, index) + ")";
        luaL_where(L, 1);
        lua_pushlstring(L, message.data(), message.size());
        lua_concat(L, 2);
    }
    lua_error(L);
    std::abort();
}

void noMatchingOverload(lua_State* L) {
    {
        std::string message = "no matching overloaded function for '" + detail::currentFunctionName(L) + "(";
        const int top = lua_gettop(L);
        for (int i = 1; i <= top; ++i) {
            if (i > 1) {
                message += ", ";
            }
            message += detail::typeName(L, i);
        }
        message += ")'";
        luaL_where(L, 1);
        lua_pushlstring(L, message.data(), message.size());
        lua_concat(L, 2);
    }
    lua_error(L);
    std::abort();
}

const char* formatError(lua_State* L) {
    static char buffer[1024];
    buffer[0] = '\0';
    const int type = lua_type(L, -1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        return buffer;
    }
    lua_Debug ar{};
    if (lua_getstack(L, 0, &ar) != 0 && lua_getinfo(L, "Sln", &ar) != 0) {
        std::snprintf(buffer, sizeof buffer, "%s:%i: %s", ar.short_src, ar.currentline, lua_tostring(L, -1));
        lua_pop(L, 1);
    } else {
        std::snprintf(buffer, sizeof buffer, "%s", lua_tostring(L, -1));
    }
    return buffer;
}

namespace detail {

std::string debugName(lua_State* L, int index) {
    index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    std::string name;
    lua_pushlightuserdata(L, const_cast<char*>(&kDebugNamesKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, index);
        lua_rawget(L, -2);
        if (lua_type(L, -1) == LUA_TSTRING) {
            name = lua_tostring(L, -1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return name;
}

std::string currentFunctionName(lua_State* L) {
    lua_Debug ar{};
    if (lua_getstack(L, 0, &ar) == 0) {
        return "<unnamed function>";
    }
    if (lua_getinfo(L, "nf", &ar) != 0) {
        // A getter run by a class's index function is named as if it ran on its own.
        if (pushRunningGetter(L, -1)) {
            lua_remove(L, -2);
        }
        std::string name = debugName(L, -1);
        lua_pop(L, 1);
        if (!name.empty()) {
            return name;
        }
        if (ar.name != nullptr) {
            return ar.name;
        }
    }
    return "<unnamed function>";
}

std::string keyText(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TSTRING:
            return {lua_tostring(L, index), lua_objlen(L, index)};
        case LUA_TNUMBER: {
            lua_pushvalue(L, index);
            std::string text = lua_tostring(L, -1);
            lua_pop(L, 1);
            return text;
        }
        default:
            return lua_typename(L, lua_type(L, index));
    }
}

}  // namespace detail
}  // namespace krlb
