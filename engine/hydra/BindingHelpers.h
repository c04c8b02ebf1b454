#pragma once
// Helpers the entity core's script bindings share.
//
// Every wrapper finds self and its object arguments through the binding library's class test, so a
// wrong value (nil, a number, a table, an object of another class, one whose object is gone) raises
// the bad-argument error before anything is read. Wrappers are hand-written native functions, bound
// through krlb::guard so that a C++ exception becomes a script error.

#include <type_traits>

#include <lua.hpp>

#include "engine/core/casting/ClassInfo.h"
#include "krlb/ClassBinder.h"
#include "krlb/Error.h"
#include "krlb/Stack.h"
#include "krlb/Wrap.h"

namespace engine::hydra::detail {

// Self is never a const view: every operation with a self changes or may change the object.
template <class T>
[[nodiscard]] T& self(lua_State* L) {
    static_assert(!std::is_const_v<T>, "a const self is an argument<const T>(L, 1)");
    return krlb::check<T&>(L, 1);
}

// A const T accepts const views too.
template <class T>
[[nodiscard]] T& argument(lua_State* L, int index) {
    return krlb::check<T&>(L, index);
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

// "exact_cast" and "fast_cast" answer with the very value they were given: it shows its object's
// most derived class already, and it keeps its object's life and its ownership, where a second
// value of the same object would be one more value for scripts to tell apart.
template <class T>
struct SameValueCasts {
    static int exact(lua_State* L) {
        return cast(L, [](const class_base* o) { return casting::exact_cast<T>(o) != nullptr; });
    }
    static int fast(lua_State* L) {
        return cast(L, [](const class_base* o) { return casting::fast_cast<T>(o) != nullptr; });
    }

private:
    template <class Test>
    static int cast(lua_State* L, Test test) {
        if (lua_gettop(L) != 1 || !krlb::is<const class_base&>(L, 1)) {
            krlb::noMatchingOverload(L);
        }
        if (test(&krlb::check<const class_base&>(L, 1))) {
            lua_pushvalue(L, 1);
        } else {
            lua_pushnil(L);
        }
        return 1;
    }
};

// An engine class with its statics, the casts answering as above.
template <class T>
krlb::ClassBinder<T> bindClass(lua_State* L, const char* name) {
    krlb::ClassBinder<T> binder(L, name);
    if (binder.bound()) {
        binder.scope().function(&SameValueCasts<T>::exact, "exact_cast");
        binder.scope().function(&SameValueCasts<T>::fast, "fast_cast");
    }
    return binder;
}

}  // namespace engine::hydra::detail
