#pragma once
// What the script state does around each call from native code into script code.
//
// krlb::protectedCall tells the observer of the call's VM before the call and after it. The script
// state arms its limits (time budget, heap cap) for the outermost call this way, and refuses a call
// that would nest native frames too deeply before it starts.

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
[[nodiscard]] CallObserver* callObserver(lua_State* L);

namespace detail {
// Forgets every kept answer: a VM is closing or its observer changed.
void forgetCallObservers();
}  // namespace detail

}  // namespace krlb
