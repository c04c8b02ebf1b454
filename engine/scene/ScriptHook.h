#pragma once
// Calls of the functions that scripts hang on engine objects ("initialize", "created", "tick",
// "onInputEvents", ...): the function of that name in the object's script table, called with the
// table, the object as an object value of its most derived bound class (not owned by the script)
// and the hook's own arguments, with no results. A missing table, a missing field or a field that
// is not a function means no call; a script error is reported through krlb::scriptErrorCallback
// and the caller goes on.
//
// Script slots (a window's on_enter, ...) hold whatever value a script assigned; callScriptSlot
// calls it with the arguments as krlb::push converts them (objects as their most derived bound
// class, not owned), protected and with no results. An empty slot, or one that holds nil, is not
// called; any other value is called, so a slot holding something that cannot be called reports the
// script error and the caller goes on.

#include <utility>

#include <lua.hpp>

#include "krlb/Ref.h"
#include "krlb/Stack.h"

namespace engine {

namespace detail {
// Pushes the function `name` of `table`, then the table; false, with the stack as it was, when
// there is no such function. The lookup honours metatables and is protected.
[[nodiscard]] bool pushScriptMethod(const krlb::Ref& table, const char* name);
// Calls the pushed function with its `nargs` arguments (the table first), protected.
void callPushedScriptMethod(lua_State* L, int nargs);
}  // namespace detail

template <class Self, class... Args>
void callScriptMethod(const krlb::Ref& table, const char* name, Self* self, const Args&... args) {
    if (!detail::pushScriptMethod(table, name)) {
        return;
    }
    lua_State* const L = table.state();
    krlb::push(L, self);
    (krlb::push(L, args), ...);
    detail::callPushedScriptMethod(L, static_cast<int>(2 + sizeof...(Args)));
}

// The same call with the table and `args` alone, each pushed as krlb::push converts it, so that a
// std::unique_ptr hands its object over to the script.
template <class... Args>
void callScriptFunction(const krlb::Ref& table, const char* name, Args&&... args) {
    if (!detail::pushScriptMethod(table, name)) {
        return;
    }
    lua_State* const L = table.state();
    (krlb::push(L, std::forward<Args>(args)), ...);
    detail::callPushedScriptMethod(L, static_cast<int>(1 + sizeof...(Args)));
}

template <class... Args>
void callScriptSlot(const krlb::Ref& slot, const Args&... args) {
    lua_State* const L = slot.state();
    if (L == nullptr) {
        return;
    }
    slot.push(L);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    (krlb::push(L, args), ...);
    detail::callPushedScriptMethod(L, static_cast<int>(sizeof...(Args)));
}

}  // namespace engine
