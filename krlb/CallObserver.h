#pragma once
// What the script state does around each call from native code into script code.
//
// krlb::protectedCall tells the observer of the call's VM before the call and after it. The script
// state arms its limits (time budget, heap cap) for the outermost call this way, and refuses a call
// that would nest native frames too deeply before it starts.

#include <atomic>
#include <cstdint>

#include <lua.hpp>

namespace krlb {

class CallObserver {
public:
    CallObserver() = default;
    CallObserver(const CallObserver&) = delete;
    CallObserver& operator=(const CallObserver&) = delete;
    virtual ~CallObserver() = default;

    // Before the call. False refuses it, with the reason pushed as an error value.
    [[nodiscard]] virtual bool enter(lua_State* L) = 0;
    // After a call that was entered, with lua_pcall's status.
    virtual void leave(lua_State* L, int status) = 0;
};

// The observer of the VM that `L` belongs to; null removes it. It must be removed, or the VM
// closed, before the observer goes.
void setCallObserver(lua_State* L, CallObserver* observer);
// Every call from native code asks this; the answer for the last thread asked is kept per native
// thread, so asking again costs no registry lookup.
[[nodiscard]] inline CallObserver* callObserver(lua_State* L);

namespace detail {
// Forgets every kept answer: a VM is closing or its observer changed.
void forgetCallObservers();

// Counts those changes; an answer about a VM kept from an older count may be stale.
inline std::atomic<std::uint64_t> g_state_epoch{1};
[[nodiscard]] inline std::uint64_t stateEpoch() {
    return g_state_epoch.load(std::memory_order_acquire);
}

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
inline thread_local KeptObserver t_kept_observer;

[[nodiscard]] CallObserver* lookUpCallObserver(lua_State* L, lua_Alloc allocator, void* allocatorData,
                                               std::uint64_t epoch);
}  // namespace detail

inline CallObserver* callObserver(lua_State* L) {
    void* allocatorData = nullptr;
    const lua_Alloc allocator = lua_getallocf(L, &allocatorData);
    const std::uint64_t epoch = detail::stateEpoch();
    const detail::KeptObserver& kept = detail::t_kept_observer;
    if (kept.L == L && kept.allocator == allocator && kept.allocatorData == allocatorData &&
        kept.epoch == epoch) {
        return kept.observer;
    }
    return detail::lookUpCallObserver(L, allocator, allocatorData, epoch);
}

}  // namespace krlb
