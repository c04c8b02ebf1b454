#pragma once
// Script functions held by native code.
//
// Calls are protected: a script error never leaves invoke, it goes to krlb::scriptErrorCallback
// and the call reports false.

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "krlb/CallObserver.h"
#include "krlb/Protected.h"
#include "krlb/Ref.h"
#include "krlb/Stack.h"

namespace krlb {

class Function : private Ref {
public:
    Function() = default;
    // Adopts an existing registry reference.
    Function(lua_State* L, int ref);
    Function(const Function& other) : Ref(other) {}
    Function(Function&& other) noexcept : Ref(released(other)) {}
    Function& operator=(const Function& other);
    Function& operator=(Function&& other) noexcept;
    ~Function() = default;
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
    // The same with `nresults` results left on the stack after a call that succeeded.
    bool invoke(int nargs, int nresults) const;
    bool operator()() const;
    // Pushes each argument as krlb::push converts it, then invokes.
    template <class... Args>
    bool operator()(Args&&... args) const;

    // Calls with `args` and converts the first results into `outs` (std::tie(a, b)), as parameters
    // convert. False when empty, when the call raised, or when a result is missing or is no
    // `Outs` value; the outs are then left as they were. Nothing stays on the stack.
    template <class... Outs, class... Args>
    bool call(std::tuple<Outs&...> outs, Args&&... args) const;

    [[nodiscard]] bool operator==(const Function& other) const { return asRef() == other.asRef(); }
    [[nodiscard]] bool operator!=(const Function& other) const { return !(*this == other); }

private:
    // Where a call goes: the VM (null when the function may not be called) and its observer.
    struct Target {
        lua_State* L = nullptr;
        CallObserver* observer = nullptr;
    };
    // A function calls into one VM, and both answers, the VM alive and which observer it has,
    // change only when a VM closes or an observer changes: either moves the state epoch. So one
    // epoch compare stands for the liveness check and the observer lookup on every call after the
    // first; only a call after such a change asks again (recheck).
    [[nodiscard]] Target target() const {
        if (m_checked_epoch == detail::stateEpoch()) [[likely]] {
            // Answers are kept only for a live VM.
            if (m_checked_state == nullptr) {
                __builtin_unreachable();
            }
            return {m_checked_state, m_observer};
        }
        return recheck();
    }
    // The answers asked anew and kept for the epoch they hold in; a dead VM keeps none, so every
    // call to it comes back here and is refused.
    [[nodiscard]] Target recheck() const;
    // `f` as a reference to move from, its kept answers forgotten first: what is moved from is empty.
    static Ref&& released(Function& f) noexcept {
        f.forgetChecks();
        return static_cast<Ref&&>(f);
    }
    // Forgets the kept answers: a function given a new value asks again at its next call.
    void forgetChecks() noexcept {
        m_checked_epoch = 0;
        m_checked_state = nullptr;
        m_observer = nullptr;
    }
    [[nodiscard]] static int protectedCall(lua_State* L, CallObserver* o, int nargs, int nresults) {
        return o == nullptr ? lua_pcall(L, nargs, nresults, 0)
                            : detail::observedCall(L, nargs, nresults, 0, *o);
    }

    // The epoch of the answers below; 0 (no epoch) while there are none.
    mutable std::uint64_t m_checked_epoch = 0;
    mutable lua_State* m_checked_state = nullptr;
    mutable CallObserver* m_observer = nullptr;
};

namespace detail {
// Reports the error on top of the stack of a call that failed and drops everything above `base`.
void reportCallError(lua_State* L, int base);
}  // namespace detail

// The calls stay inline: a call from native code costs little more than lua_pcall itself, and an
// out-of-line hop or a second test per call would show against the hand-written form.
inline bool Function::invoke(int nargs, int nresults) const {
    const auto [L, observer] = target();
    if (L == nullptr) [[unlikely]] {
        return false;
    }
    if (protectedCall(L, observer, nargs, nresults) == 0) [[likely]] {
        return true;
    }
    // The error value stands where the function was.
    detail::reportCallError(L, lua_gettop(L) - 1);
    return false;
}

inline bool Function::invoke(int nargs) const {
    return invoke(nargs, 0);
}

template <class... Args>
bool Function::operator()(Args&&... args) const {
    const auto [L, observer] = target();
    if (L == nullptr) [[unlikely]] {
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref());
    (krlb::push(L, std::forward<Args>(args)), ...);
    if (protectedCall(L, observer, static_cast<int>(sizeof...(Args)), 0) == 0) [[likely]] {
        return true;
    }
    detail::reportCallError(L, lua_gettop(L) - 1);
    return false;
}

namespace detail {

template <class... Outs, std::size_t... I>
bool readResults(lua_State* L, int first, std::tuple<Outs&...>& outs, std::index_sequence<I...> /*unused*/) {
    static_assert(((!std::is_pointer_v<Outs>)&&...), "a result read as a pointer would outlive its value");
    if (!(StackFor<Outs>::match(L, first + static_cast<int>(I)) && ...)) {
        return false;
    }
    ((std::get<I>(outs) = StackFor<Outs>::get(L, first + static_cast<int>(I))), ...);
    return true;
}
}  // namespace detail

template <class... Outs, class... Args>
bool Function::call(std::tuple<Outs&...> outs, Args&&... args) const {
    const auto [L, observer] = target();
    if (L == nullptr) [[unlikely]] {
        return false;
    }
    constexpr int results = static_cast<int>(sizeof...(Outs));
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref());
    (krlb::push(L, std::forward<Args>(args)), ...);
    if (protectedCall(L, observer, static_cast<int>(sizeof...(Args)), results) != 0) [[unlikely]] {
        // The error value stands where the function was.
        detail::reportCallError(L, lua_gettop(L) - 1);
        return false;
    }
    const bool read = detail::readResults(L, -results, outs, std::index_sequence_for<Outs...>{});
    lua_pop(L, results);
    return read;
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
            argumentError(L, i, "function");
        }
        return Function::fromStack(L, i);
    }
    static void push(lua_State* L, const Function& v) { v.push(L); }
};

}  // namespace krlb
