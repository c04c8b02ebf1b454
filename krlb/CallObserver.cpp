#include "krlb/CallObserver.h"

#include <atomic>
#include <cstdint>

#include "krlb/Ref.h"

namespace krlb {

namespace {
// Registry key of the observer (a light userdata).
const char kObserverKey = 0;

CallObserver* lookUp(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kObserverKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* const observer = static_cast<CallObserver*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return observer;
}
}  // namespace

void setCallObserver(lua_State* L, CallObserver* observer) {
    // The VM's record ends the kept answers when the VM closes.
    (void)detail::stateLife(L);
    detail::forgetCallObservers();
    lua_pushlightuserdata(L, const_cast<char*>(&kObserverKey));
    if (observer != nullptr) {
        lua_pushlightuserdata(L, observer);
    } else {
        lua_pushnil(L);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
}

namespace detail {
CallObserver* lookUpCallObserver(lua_State* L, lua_Alloc allocator, void* allocatorData,
                                 std::uint64_t epoch) {
    CallObserver* const observer = lookUp(L);
    t_kept_observer = KeptObserver{L, allocator, allocatorData, epoch, observer};
    return observer;
}

void forgetCallObservers() {
    g_state_epoch.fetch_add(1, std::memory_order_acq_rel);
}
}  // namespace detail

}  // namespace krlb
