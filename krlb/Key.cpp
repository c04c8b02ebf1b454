#include "krlb/Key.h"

#include <lua.hpp>

namespace krlb {

Key::Key(lua_State* L, const char* name) {
    if (L == nullptr || name == nullptr) {
        return;
    }
    lua_pushstring(L, name);
    m_value = Ref::fromStack(L, -1);
    lua_pop(L, 1);
    m_name = name;
}

}  // namespace krlb
