#include "krlb/CallObserver.h"

#include <atomic>
#include <cstdint>

#include "krlb/Ref.h"

namespace krlb {

namespace {
// Registry key of the observer (a light userdata).
const char kObserverKey = 0;

// Bumped whenever a kept answer may have gone stale.
std::atomic<std::uint64_t> g_observer_epoch{1};

// The last answer of this native thread. A thread of a VM is told apart by its address and its
// VM's allocator: a live thread's address is its own, and a dead thread's address taken over by a
// thread of another VM comes with that VM's allocator. The epoch covers a VM closed and another made
// in its memory.
struct KeptObserver {
    lua_State* L = nullptr;
    lua_Alloc allocator = nullptr;
    void* allocatorData = nullptr;
    std::uint64_t epoch = 0;
    CallObserver* observer = nullptr;
};
thread_local KeptObserver t_kept;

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

CallObserver* callObserver(lua_State* L) {
    void* allocatorData = nullptr;
    const lua_Alloc allocator = lua_getallocf(L, &allocatorData);
    const std::uint64_t epoch = g_observer_epoch.load(std::memory_order_acquire);
    KeptObserver& kept = t_kept;
    if (kept.L == L && kept.allocator == allocator && kept.allocatorData == allocatorData && kept.epoch == epoch) {
        return kept.observer;
    }
    CallObserver* const observer = lookUp(L);
    kept = KeptObserver{L, allocator, allocatorData, epoch, observer};
    return observer;
}

namespace detail {
void forgetCallObservers() {
    g_observer_epoch.fetch_add(1, std::memory_order_acq_rel);
}
}  // namespace detail

}  // namespace krlb
