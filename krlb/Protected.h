#pragma once
// Native code's ways into script code. Each runs protected: an error raised by a called function,
// by a metamethod or by a limit of the script state comes back as a failure, never as an unwinding
// of native frames or a panic of the VM.

#include <lua.hpp>

#include "krlb/CallObserver.h"

namespace krlb {

// lua_pcall between the enter and leave of the VM's CallObserver. A call the observer refuses ends
// as a failed lua_pcall does: the function and its arguments give way to the error value, which the
// message handler at `errfunc` (when not 0) has seen.
[[nodiscard]] inline int protectedCall(lua_State* L, int nargs, int nresults, int errfunc);

// Pushes value[name] of the value at `index`, as scripts read it (metamethods included). An error
// goes to scriptErrorCallback; nil is pushed and the result is false.
bool protectedGetField(lua_State* L, int index, const char* name);
// Replaces the key on top of the stack with value[key] of the value at `index`, as scripts read it;
// after an error (reported as above) with nil, and the result is false.
bool protectedGetKey(lua_State* L, int index);
// value[name] = the value on top of the stack (popped), as scripts write it. False after an error,
// which goes to scriptErrorCallback.
bool protectedSetField(lua_State* L, int index, const char* name);
// Whether the values at `a` and `b` are equal as scripts compare them ("__eq" included). False,
// with `equal` false, after an error, which goes to scriptErrorCallback.
bool protectedEqual(lua_State* L, int a, int b, bool& equal);

namespace detail {
// protectedCall for a VM with an observer.
[[nodiscard]] int observedCall(lua_State* L, int nargs, int nresults, int errfunc, CallObserver& observer);
}  // namespace detail

inline int protectedCall(lua_State* L, int nargs, int nresults, int errfunc) {
    CallObserver* const observer = callObserver(L);
    return observer == nullptr ? lua_pcall(L, nargs, nresults, errfunc)
                               : detail::observedCall(L, nargs, nresults, errfunc, *observer);
}

}  // namespace krlb
