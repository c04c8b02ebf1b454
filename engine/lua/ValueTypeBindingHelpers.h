#pragma once
// Helpers the value-type and geometry bindings share.

#include <utility>

#include "krlb/Wrap.h"

namespace engine::lua::detail {

// A constructor candidate that builds a new owned value with `Make` from the script arguments,
// read as `Args` from argument 2 on (argument 1 is the class table).
template <auto Make, class... Args>
struct Made {
    static bool match(lua_State* L) {
        return krlb::detail::matchArgs(L, 2, krlb::detail::TypeList<Args...>{});
    }

    static int call(lua_State* L) {
        krlb::detail::pushOwnedCopy(
            L, krlb::detail::callWithArgs(L, 2, krlb::detail::TypeList<Args...>{},
                                          [](auto&&... a) { return Make(std::forward<decltype(a)>(a)...); }));
        return 1;
    }

    // As a single-signature constructor.
    static int entry(lua_State* L) {
        return krlb::detail::guarded(L, [L] { return call(L); });
    }
};

// An operator entry trying `Candidates` in order. The VM passes both operands whichever of them has
// the metamethod, so a left operand of another kind is refused first, as a bad argument 1.
template <class T, class... Candidates>
int binaryOperator(lua_State* L) {
    return krlb::detail::guarded(L, [L] {
        if (!krlb::detail::matchObject<T>(L, 1, true)) {
            krlb::detail::argumentError(L, 1, krlb::detail::expectedName<T>());
        }
        return krlb::Overloads<Candidates...>::call(L);
    });
}

}  // namespace engine::lua::detail
