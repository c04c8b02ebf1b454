#include "engine/lua/bindings/ReadParameterTable.h"

#include <cstdint>
#include <string>

#include <lua.hpp>

#include "krlb/Krlb.h"

namespace engine::lua {

void readParameterTable(const krlb::Ref& table, LoadOptions& list) {
    lua_State* const L = table.state();
    if (L == nullptr || !table.isTable()) {
        return;
    }
    const int top = lua_gettop(L);
    table.push(L);
    const int at = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, at) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            std::size_t length = 0;
            const char* const key = lua_tolstring(L, -2, &length);
            ResourceParameterValue value;
            if (lua_isboolean(L, -1)) {
                value = lua_toboolean(L, -1) != 0;
            } else if (lua_isnumber(L, -1) != 0) {
                value = krlb::fromNumber<float>(lua_tonumber(L, -1));
            } else if (lua_type(L, -1) == LUA_TSTRING) {
                std::size_t size = 0;
                const char* const text = lua_tolstring(L, -1, &size);
                value = std::string(text, size);
            } else {
                value = std::int32_t{0};
            }
            list.emplace_back(std::string(key, length), std::move(value));
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
}

}  // namespace engine::lua
