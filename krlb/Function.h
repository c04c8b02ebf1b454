#pragma once
// Script functions held by native code.
//
// Calls are protected: a script error never leaves invoke, it goes to krlb::scriptErrorCallback
// and the call reports false.

#include <utility>

#include "krlb/Ref.h"
#include "krlb/Stack.h"

namespace krlb {

class Function : private Ref {
public:
    Function() = default;
    // Adopts an existing registry reference.
    Function(lua_State* L, int ref);
    // The function at `index`; empty when the value there is no function.
    [[nodiscard]] static Function fromStack(lua_State* L, int index);

    using Ref::empty;
    using Ref::push;
    using Ref::ref;
    using Ref::state;
    using Ref::operator bool;

    [[nodiscard]] const Ref& asRef() const { return *this; }

    // Calls the function and `nargs` arguments that the caller pushed (function first), with no
    // results. False when empty or when the call raised.
    bool invoke(int nargs) const;
    bool operator()() const;
    // Pushes each argument as krlb::push converts it, then invokes.
    template <class... Args>
    bool operator()(Args&&... args) const;

    [[nodiscard]] bool operator==(const Function& other) const { return asRef() == other.asRef(); }
    [[nodiscard]] bool operator!=(const Function& other) const { return !(*this == other); }
};

template <class... Args>
bool Function::operator()(Args&&... args) const {
    lua_State* const L = state();
    if (L == nullptr) {
        return false;
    }
    push(L);
    (krlb::push(L, std::forward<Args>(args)), ...);
    return invoke(static_cast<int>(sizeof...(Args)));
}

// Function parameters take functions; nil (or nothing) reads as an empty Function.
template <>
struct Stack<Function> {
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return lua_isfunction(L, i); }
    static Function get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) {
            return {};
        }
        if (!lua_isfunction(L, i)) {
            detail::argumentError(L, i, "function");
        }
        return Function::fromStack(L, i);
    }
    static void push(lua_State* L, const Function& v) { v.push(L); }
};

}  // namespace krlb
