#include "krlb/CallObserver.h"

namespace krlb {

namespace {
// Registry key of the observer (a light userdata).
const char kObserverKey = 0;
}  // namespace

void setCallObserver(lua_State* L, CallObserver* observer) {
    lua_pushlightuserdata(L, const_cast<char*>(&kObserverKey));
    if (observer != nullptr) {
        lua_pushlightuserdata(L, observer);
    } else {
        lua_pushnil(L);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
}

CallObserver* callObserver(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kObserverKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* const observer = static_cast<CallObserver*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return observer;
}

}  // namespace krlb
