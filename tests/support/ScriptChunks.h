#pragma once
// Script chunks run in a test's VM: the two forms every script fixture offers.

#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

namespace kr::test {

// Runs `code`; the error text, or empty on success. Results are dropped.
inline std::string runChunk(lua_State* L, const std::string& code) {
    const int top = lua_gettop(L);
    std::string error;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        error = lua_isstring(L, -1) != 0 ? lua_tostring(L, -1) : "<non-string error>";
    }
    lua_settop(L, top);
    return error;
}

// The value `code` returns, through tostring; a failure fails the test and gives "".
inline std::string evalChunk(lua_State* L, const std::string& code) {
    const int top = lua_gettop(L);
    const std::string chunk = "return tostring((function() " + code + " end)())";
    std::string result;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        ADD_FAILURE() << "script failed: " << code << "\n  " << lua_tostring(L, -1);
    } else {
        result = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return result;
}

// The value of `expression` through tostring, or "" without a state, for an error or for a value
// that is no text: for reading a running program's state, which need not have what is asked for.
inline std::string evalExpression(lua_State* L, const std::string& expression) {
    if (L == nullptr) {
        return "";
    }
    const int top = lua_gettop(L);
    std::string result;
    if (luaL_loadstring(L, ("return tostring(" + expression + ")").c_str()) == 0 &&
        lua_pcall(L, 0, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
        result = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return result;
}

}  // namespace kr::test
