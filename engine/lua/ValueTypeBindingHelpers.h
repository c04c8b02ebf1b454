#pragma once
// Helpers the value-type and geometry bindings share.

#include "krlb/Error.h"
#include "krlb/Stack.h"
#include "krlb/Wrap.h"

namespace engine::lua::detail {

// An operator entry trying `Candidates` in order. The VM passes both operands whichever of them has
// the metamethod, so a left operand of another kind is refused first, as a bad argument 1.
template <class T, class... Candidates>
int binaryOperator(lua_State* L) {
    return krlb::guarded(L, [L] {
        if (!krlb::is<const T&>(L, 1)) {
            (void)krlb::check<const T&>(L, 1);
        }
        return krlb::Overloads<Candidates...>::call(L);
    });
}

}  // namespace engine::lua::detail
