#pragma once
// The script class "lstring": localized strings that scripts make from keys or text, fill placeholder
// by placeholder (each "arg" returns its string, so calls chain) and shorten. The engine binding root
// runs this at the localized strings' place in its order.

#include <lua.hpp>

namespace engine::lua {

void registerLStringBindings(lua_State* L);

}  // namespace engine::lua
