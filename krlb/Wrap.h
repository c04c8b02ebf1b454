#pragma once
// Native functions made from C++ functions, member functions, constructors and data members.
//
//   krlb::wrap<&Foo::size>                  a function or member function as a native function
//   krlb::constructor<Foo, float, float>    "__call" of a class table: new owned Foo(a, b)
//   krlb::memberGetter<&Foo::x>, krlb::memberSetter<&Foo::x>
//   krlb::overloads<krlb::Fn<&f1>, krlb::Fn<&f2>, krlb::Ctor<Foo>>
//   krlb::factory<&makeFoo>                 "__call" of a class table: a new value of makeFoo(a, b)
//   krlb::guard<&f>                         a hand-written native function, its exceptions raised
//   krlb::wrap<&f, krlb::Params<A...>>      f with its arguments read as A (Exactly<std::string>,
//                                           Table, ...) instead of as its own parameter types
//
// A member function takes its object from argument 1 (const member functions accept const
// values, the others do not). Every object argument is tested against its class before it is
// read, in single-signature functions as well: a wrong value raises the bad-argument error.
// Overloads are tried in the order given; a candidate matches when every parameter accepts its
// value and no value follows the last one. A C++ exception leaving the function becomes a script
// error with its text.

#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/core/LifeTracked.h"
#include "krlb/Function.h"
#include "krlb/Signature.h"
#include "krlb/Stack.h"

namespace krlb {

// Policies. ReturnTop: a function without a result returns the value on top of the stack (its last
// argument, or the object itself). A function that hands its result over returns a std::unique_ptr:
// its value owns the object; a returned pointer owns nothing.
struct ReturnTop {};
// Params<A...>: the function's arguments are tested and read as A, one per parameter after self,
// each converting to the function's own parameter (a dispatcher's string candidate that refuses
// numbers takes Exactly<std::string> for a std::string).
template <class... A>
struct Params {};

namespace detail {

// The running closure's upvalue 2 is the metatable of its result (see registerKnownResult).
struct MetatableInUpvalue {};

template <class... A>
struct TypeList {};

template <class... Policies>
struct ParamsIn {
    using type = void;
};
template <class... A, class... Rest>
struct ParamsIn<Params<A...>, Rest...> {
    using type = TypeList<A...>;
};
template <class First, class... Rest>
struct ParamsIn<First, Rest...> : ParamsIn<Rest...> {};

template <class... A>
[[nodiscard]] std::vector<ParameterRecord> describeList(TypeList<A...> /*unused*/) {
    return describeParameters<A...>();
}

template <class F>
struct Signature;

template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Class = void;
    using Args = TypeList<A...>;
    static constexpr bool isMember = false;
    static constexpr bool isConst = false;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};

template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
    using Result = R;
    using Class = C;
    using Args = TypeList<A...>;
    static constexpr bool isMember = true;
    static constexpr bool isConst = false;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {
    static constexpr bool isConst = true;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};

template <class... A>
constexpr std::array<int, sizeof...(A)> argOffsets() {
    std::array<int, sizeof...(A)> offsets{};
    int position = 0;
    std::size_t k = 0;
    ((offsets[k++] = position, position += StackFor<A>::width), ...);
    (void)position;
    (void)k;
    return offsets;
}

template <class... A>
constexpr int argWidth() {
    return (0 + ... + StackFor<A>::width);
}

template <class... A, std::size_t... I>
bool matchArgs(lua_State* L, int first, TypeList<A...>, std::index_sequence<I...>) {
    constexpr auto offsets = argOffsets<A...>();
    (void)offsets;
    return lua_gettop(L) <= first + argWidth<A...>() - 1 &&
           ((StackFor<A>::width == 0 || StackFor<A>::match(L, first + offsets[I])) && ...);
}

template <class... A>
bool matchArgs(lua_State* L, int first, TypeList<A...> list) {
    return matchArgs(L, first, list, std::index_sequence_for<A...>{});
}

// Converts the arguments left to right (braced initialisation fixes the order), then calls.
template <class... A, std::size_t... I, class Call>
decltype(auto) callWithArgs(lua_State* L, int first, TypeList<A...>, std::index_sequence<I...>, Call&& call) {
    constexpr auto offsets = argOffsets<A...>();
    (void)offsets;
    (void)first;
    std::tuple<decltype(StackFor<A>::get(L, 0))...> args{StackFor<A>::get(L, first + offsets[I])...};
    return std::apply([&](auto&&... a) -> decltype(auto) { return call(std::forward<decltype(a)>(a)...); },
                      std::move(args));
}

template <class... A, class Call>
decltype(auto) callWithArgs(lua_State* L, int first, TypeList<A...> list, Call&& call) {
    return callWithArgs(L, first, list, std::index_sequence_for<A...>{}, std::forward<Call>(call));
}

template <class P, class... Policies>
inline constexpr bool hasPolicy = (std::is_same_v<P, Policies> || ...);

template <class R>
inline constexpr bool isObjectReference = std::is_reference_v<R>&& isObjectClass<std::remove_cvref_t<R>>;

template <class R, class... Policies>
int pushResult(lua_State* L, R&& result) {
    using Bare = std::remove_cvref_t<R>;
    if constexpr (hasPolicy<MetatableInUpvalue, Policies...> && std::is_pointer_v<Bare>) {
        pushKnownCompactPointer(L, result);
    } else if constexpr (hasPolicy<MetatableInUpvalue, Policies...>) {
        pushKnownCompactValue(L, std::forward<R>(result));
    } else {
        if constexpr (requires { StackFor<R>::pushResult(L, std::forward<R>(result)); }) {
            StackFor<R>::pushResult(L, std::forward<R>(result));
        } else {
            StackFor<R>::push(L, std::forward<R>(result));
        }
        // A reference into the object the function was called on keeps that object alive.
        if constexpr (isObjectReference<R>) {
            if (heldAt(L, 1).isObject()) {
                keepAlive(L, 1);
            }
        }
    }
    return 1;
}

// Raises the text of the exception `failure` holds as a script error. Out of line, so that a call
// that does not fail sets up nothing but a null pointer for it.
[[noreturn, gnu::noinline, gnu::cold]] inline void raiseFailure(lua_State* L, std::exception_ptr failure) {
    std::string message;
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& e) {
        message = e.what();
    }
    raise(L, message);
}

}  // namespace detail

// Runs `body` (returning the native function's result count) for a native function: a C++ exception
// leaving it is raised as a script error with its text, once the body's frame is gone.
template <class Body>
int guarded(lua_State* L, Body&& body) {
    std::exception_ptr failure;
    try {
        return body();
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    detail::raiseFailure(L, std::move(failure));
}

template <auto F, class... Policies>
struct Fn {
    using S = detail::Signature<decltype(F)>;
    using Given = typename detail::ParamsIn<Policies...>::type;
    using Args = std::conditional_t<std::is_void_v<Given>, typename S::Args, Given>;
    using Result = typename S::Result;
    using Class = typename S::Class;
    static constexpr int first = S::isMember ? 2 : 1;

    static detail::CandidateRecord candidate() {
        detail::CandidateRecord made{1, {}};
        if constexpr (S::isMember) {
            made.parameters.push_back(
                {Parameter::Kind::Object, detail::recordOf<Class>(), false, S::isConst});
        }
        for (const detail::ParameterRecord& p : detail::describeList(Args{})) {
            made.parameters.push_back(p);
        }
        return made;
    }

    static bool match(lua_State* L) {
        if constexpr (S::isMember) {
            if (!detail::matchObject<Class>(L, 1, S::isConst)) {
                return false;
            }
        }
        return detail::matchArgs(L, first, Args{});
    }

    template <class... Extra>
    static int call(lua_State* L) {
        if constexpr (std::is_void_v<Result>) {
            invoke(L);
            if constexpr (detail::hasPolicy<ReturnTop, Policies...>) {
                return lua_gettop(L) > 0 ? 1 : 0;
            } else {
                return 0;
            }
        } else {
            return detail::pushResult<Result, Policies..., Extra...>(L, invoke(L));
        }
    }

    static int entry(lua_State* L) {
        if constexpr (knownResult) {
            (void)s_known_result;
        }
        (void)s_signature;
        return guarded(L, [L] { return call(L); });
    }

    // A value result without a finaliser, or a pointer result that owns nothing, of a class fixed
    // at compile time: a closure that pushBoundFunction made with its metatable at hand needs no
    // test of its upvalues per call.
    static int entryWithMetatable(lua_State* L) {
        return guarded(L, [L] { return call<detail::MetatableInUpvalue>(L); });
    }

private:
    using Value = std::remove_cv_t<Result>;
    using Pointee = std::remove_cv_t<std::remove_pointer_t<Result>>;
    static constexpr bool knownValue = !std::is_reference_v<Result> && detail::isFinaliserFreeValue<Value>;
    static constexpr bool knownPointer = std::is_pointer_v<Result> && detail::isCompactPointerClass<Pointee>;
    static constexpr bool knownResult = knownValue || knownPointer;

    static bool registerKnownResult() {
        if constexpr (knownPointer) {
            // Compact pointers of a class share its id whatever the size of its values.
            return detail::registerKnownResult(&entry, &entryWithMetatable, &detail::classRecord<Pointee>(),
                                               0);
        } else if constexpr (knownValue) {
            return detail::registerKnownResult(&entry, &entryWithMetatable, &detail::classRecord<Value>(),
                                               sizeof(Value));
        } else {
            return false;
        }
    }
    static inline const bool s_known_result = registerKnownResult();
    static inline const bool s_signature =
        detail::recordSignature(&entry, {false, {candidate()}}) &&
        detail::recordSignature(&entryWithMetatable, {false, {candidate()}});

    static Result invoke(lua_State* L) {
        if constexpr (S::isMember) {
            using Self = std::conditional_t<S::isConst, const Class, Class>;
            Self& self = *detail::checkObject<Self>(L, 1, S::isConst);
            return detail::callWithArgs(L, first, Args{}, [&self](auto&&... a) -> Result {
                return (self.*F)(std::forward<decltype(a)>(a)...);
            });
        } else {
            return detail::callWithArgs(
                L, first, Args{}, [](auto&&... a) -> Result { return F(std::forward<decltype(a)>(a)...); });
        }
    }
};

// Constructors receive the class's proxy table as argument 1 and their arguments from 2 on. A
// value type that needs no destructor is made inside its userdata, as a compact value.
template <class T, class... A>
struct Ctor {
    static constexpr bool compact = std::is_trivially_destructible_v<T> && std::is_move_constructible_v<T> &&
                                    !std::is_polymorphic_v<T> && alignof(T) <= 8 &&
                                    !std::is_base_of_v<engine::LifeTracked, T>;

    static bool match(lua_State* L) { return detail::matchArgs(L, 2, detail::TypeList<A...>{}); }
    static detail::CandidateRecord candidate() { return {2, detail::describeParameters<A...>()}; }

    static int call(lua_State* L) {
        if constexpr (compact) {
            detail::callWithArgs(L, 2, detail::TypeList<A...>{}, [L](auto&&... a) {
                detail::pushOwnedCopy(L, T(std::forward<decltype(a)>(a)...), true);
            });
        } else {
            detail::pushAdopted(
                L,
                detail::callWithArgs(
                    L, 2, detail::TypeList<A...>{},
                    [](auto&&... a) { return std::make_unique<T>(std::forward<decltype(a)>(a)...); }),
                true);
        }
        return 1;
    }

    static int entry(lua_State* L) {
        (void)s_signature;
        return guarded(L, [L] { return call(L); });
    }

private:
    static inline const bool s_signature = detail::recordSignature(&entry, {false, {candidate()}});
};

// A constructor candidate that makes the new value with a function: its arguments are read from
// argument 2 on (argument 1 is the class table) as `A` when given (Exactly<Colour>, say), else as
// F's own parameters, and its result is pushed as a bound function's result is (a value type as a
// new value, a std::unique_ptr handed to the VM).
template <auto F, class... A>
struct Factory {
    using S = detail::Signature<decltype(F)>;
    static_assert(!S::isMember, "a factory is a free function");
    using Params = std::conditional_t<sizeof...(A) == 0, typename S::Args, detail::TypeList<A...>>;

    static bool match(lua_State* L) { return detail::matchArgs(L, 2, Params{}); }
    static detail::CandidateRecord candidate() { return {2, detail::describeList(Params{})}; }

    static int call(lua_State* L) {
        return detail::pushResult<typename S::Result>(
            L, detail::callWithArgs(L, 2, Params{}, [](auto&&... a) -> typename S::Result {
                return F(std::forward<decltype(a)>(a)...);
            }));
    }

    static int entry(lua_State* L) {
        (void)s_signature;
        return guarded(L, [L] { return call(L); });
    }

private:
    static inline const bool s_signature = detail::recordSignature(&entry, {false, {candidate()}});
};

template <class... Candidates>
struct Overloads {
    static int call(lua_State* L) {
        int results = 0;
        const bool found = ((Candidates::match(L) && ((results = Candidates::call(L)), true)) || ...);
        if (!found) {
            noMatchingOverload(L);
        }
        return results;
    }

    static int entry(lua_State* L) {
        (void)s_signature;
        return guarded(L, [L] { return call(L); });
    }

private:
    static inline const bool s_signature =
        detail::recordSignature(&entry, {true, {Candidates::candidate()...}});
};

namespace detail {
template <auto M>
struct MemberOf;
template <class T, class C, T C::*M>
struct MemberOf<M> {
    using Type = T;
    using Class = C;
};
}  // namespace detail

// Data members: the getter shows a number, string, ... or, for a member object, a const value
// that refers to the member and keeps its owner alive; the setter assigns argument 2.
template <auto M>
struct MemberGet {
    using Type = typename detail::MemberOf<M>::Type;
    using Class = typename detail::MemberOf<M>::Class;

    static int call(lua_State* L) {
        const Class& self = *detail::checkObject<const Class>(L, 1, true);
        return detail::pushResult<const Type&>(L, self.*M);
    }

    static int entry(lua_State* L) {
        (void)s_signature;
        return guarded(L, [L] { return call(L); });
    }

private:
    static inline const bool s_signature = detail::recordSignature(
        &entry, {false, {{1, {{Parameter::Kind::Object, detail::recordOf<Class>(), false, true}}}}});
};

template <auto M>
struct MemberSet {
    using Type = typename detail::MemberOf<M>::Type;
    using Class = typename detail::MemberOf<M>::Class;

    static int call(lua_State* L) {
        Class& self = *detail::checkObject<Class>(L, 1, false);
        self.*M = StackFor<const Type&>::get(L, 2);
        return 0;
    }

    static int entry(lua_State* L) {
        (void)s_signature;
        return guarded(L, [L] { return call(L); });
    }

private:
    static inline const bool s_signature = detail::recordSignature(
        &entry, {false,
                 {{1,
                   {{Parameter::Kind::Object, detail::recordOf<Class>(), false, false},
                    detail::describeParameter<const Type&>()}}}});
};

template <auto F, class... Policies>
inline constexpr lua_CFunction wrap = &Fn<F, Policies...>::entry;

template <auto F, class... A>
inline constexpr lua_CFunction factory = &Factory<F, A...>::entry;

namespace detail {
template <lua_CFunction F>
int guardedEntry(lua_State* L) {
    return guarded(L, [L] { return F(L); });
}
}  // namespace detail

// A native function written by hand (it reads its arguments with krlb::check and friends), as a
// native function whose C++ exceptions become script errors.
template <lua_CFunction F>
inline constexpr lua_CFunction guard = &detail::guardedEntry<F>;

template <class T, class... A>
inline constexpr lua_CFunction constructor = &Ctor<T, A...>::entry;

template <class... Candidates>
inline constexpr lua_CFunction overloads = &Overloads<Candidates...>::entry;

template <auto M>
inline constexpr lua_CFunction memberGetter = &MemberGet<M>::entry;

template <auto M>
inline constexpr lua_CFunction memberSetter = &MemberSet<M>::entry;

}  // namespace krlb
