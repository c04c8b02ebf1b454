#pragma once
// Helpers the entity core's script bindings share.
//
// Every wrapper finds self and its object arguments through the binding library's class test, so a
// wrong value (nil, a number, a table, an object of another class, one whose object is gone) raises
// the bad-argument error before anything is read.

#include <lua.hpp>

#include "engine/core/casting/ClassInfo.h"
#include "krlb/Stack.h"
#include "krlb/Wrap.h"

namespace engine::hydra::detail {

template <class T>
[[nodiscard]] T& self(lua_State* L) {
    return *krlb::detail::checkObject<T>(L, 1, false);
}

template <class T>
[[nodiscard]] T& argument(lua_State* L, int index) {
    return *krlb::detail::checkObject<T>(L, index, std::is_const_v<T>);
}

// Class arguments are the const class information records that class_info() gives.
[[nodiscard]] inline const casting::class_info& classArgument(lua_State* L, int index) {
    return argument<const casting::class_info>(L, index);
}

// An operation without a result reports one, so the script receives its last argument (the object
// itself for a call without arguments).
[[nodiscard]] inline int noResult(lua_State* L) {
    return lua_gettop(L) > 0 ? 1 : 0;
}

// `F` as a native function whose C++ exceptions become script errors.
template <lua_CFunction F>
int guarded(lua_State* L) {
    return krlb::detail::guarded(L, [L] { return F(L); });
}

}  // namespace engine::hydra::detail
