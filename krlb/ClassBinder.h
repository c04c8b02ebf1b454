#pragma once
// Typed registration: binding a native class and its members in a few lines.
//
//   krlb::ClassBinder<game::Coin> coin(L, "Coin");       // engine classes (class_base descendants)
//   coin.method<&game::Coin::collect>("collect").property<&game::Coin::value>("value");
//
//   auto v2f = krlb::defineClass<Vector2<float>>(krlb::Scope(krlb::globals(L)), "v2f");
//   v2f.constructor(krlb::overloads<krlb::Ctor<Vector2<float>>, krlb::Ctor<Vector2<float>, float, float>>);
//
// Engine classes also get "exact_cast", "fast_cast" and "class_info" in their class tables; the
// root class engine::class_base is bound as "class_base" and the class information record as
// "__class_info" the first time any engine class is bound in a VM.

#include <cstdint>
#include <memory>
#include <type_traits>

#include <boost/shared_ptr.hpp>

#include "engine/core/casting/ClassInfo.h"
#include "krlb/Scope.h"
#include "krlb/Wrap.h"

namespace krlb {

// Where ClassBinder finds the script state when it is not given one. The script state installs
// its instance accessor here; null means there is no state to bind to.
using StateProvider = lua_State* (*)();
extern StateProvider stateProvider;

namespace detail {

template <auto F>
struct OwnerOf {
    using type = void;
};
template <auto F>
requires Signature<decltype(F)>::isMember struct OwnerOf<F> {
    using type = typename Signature<decltype(F)>::Class;
};
template <class T, class C, T C::*M>
requires(!std::is_function_v<T>) struct OwnerOf<M> {
    using type = C;
};

void reportNoState(const char* className);

}  // namespace detail

template <class T>
class ClassScope {
public:
    explicit ClassScope(Scope scope) : m_scope(std::move(scope)) {}

    [[nodiscard]] const Scope& scope() const { return m_scope; }
    [[nodiscard]] lua_State* state() const { return m_scope.state(); }
    // False after a failed definition: members then go where the failed scope puts them.
    [[nodiscard]] bool bound() const { return m_scope.record() == &detail::classRecord<T>(); }

    // A member function (owner: its class) or a function taking the object first (owner: T).
    template <auto F, class... Policies>
    ClassScope& method(const char* name) {
        m_scope.method(name, wrap<F, Policies...>, owner<F>());
        return *this;
    }
    ClassScope& method(const char* name, lua_CFunction f) {
        m_scope.method(name, f, &detail::classRecord<T>());
        return *this;
    }
    // An operator entry without the owner test.
    template <auto F, class... Policies>
    ClassScope& operation(const char* name) {
        m_scope.pseudoMethod(wrap<F, Policies...>, name);
        return *this;
    }
    ClassScope& operation(const char* name, lua_CFunction f) {
        m_scope.pseudoMethod(f, name);
        return *this;
    }
    template <auto F, class... Policies>
    ClassScope& defStatic(const char* name) {
        m_scope.defStatic(name, wrap<F, Policies...>);
        return *this;
    }
    ClassScope& defStatic(const char* name, lua_CFunction f) {
        m_scope.defStatic(name, f);
        return *this;
    }
    template <class... Args>
    ClassScope& constructor() {
        m_scope.constructor(&detail::classRecord<T>(), krlb::constructor<T, Args...>);
        return *this;
    }
    ClassScope& constructor(lua_CFunction f) {
        m_scope.constructor(&detail::classRecord<T>(), f);
        return *this;
    }
    // A data member, readable and writable.
    template <auto M>
    ClassScope& property(const char* name) {
        m_scope.property(owner<M>(), name, memberGetter<M>, memberSetter<M>, 3);
        return *this;
    }
    // Getter and setter functions (member functions or functions taking the object first).
    template <auto Get, auto Set>
    ClassScope& property(const char* name) {
        m_scope.property(owner<Get>(), name, wrap<Get>, wrap<Set>, 3);
        return *this;
    }
    // A data member or a getter function, read-only.
    template <auto G>
    ClassScope& readOnly(const char* name) {
        if constexpr (std::is_member_object_pointer_v<decltype(G)>) {
            m_scope.getter(owner<G>(), name, memberGetter<G>);
        } else {
            m_scope.getter(owner<G>(), name, wrap<G>);
        }
        return *this;
    }
    ClassScope& getter(const char* name, lua_CFunction f) {
        m_scope.getter(&detail::classRecord<T>(), name, f);
        return *this;
    }
    ClassScope& setter(const char* name, lua_CFunction f) {
        m_scope.setter(&detail::classRecord<T>(), name, f);
        return *this;
    }
    ClassScope& constant(const char* name, lua_Number value) {
        m_scope.constant(name, value);
        return *this;
    }

private:
    template <auto F>
    static const detail::ClassRecord* owner() {
        using Owner = typename detail::OwnerOf<F>::type;
        if constexpr (std::is_void_v<Owner>) {
            return &detail::classRecord<T>();
        } else {
            return &detail::classRecord<std::remove_cv_t<Owner>>();
        }
    }

    Scope m_scope;
};

// Stores typeid(T) in the type map and defines T (with Base as its bound base class, or none) in
// `parent`.
template <class T, class Base = void>
ClassScope<T> defineClass(const Scope& parent, const char* name) {
    detail::ClassRecord& record = detail::classRecord<T>();
    detail::ClassRecord* base = nullptr;
    if constexpr (!std::is_void_v<Base>) {
        static_assert(std::is_base_of_v<Base, T>, "the bound base must be a base class");
        base = &detail::classRecord<Base>();
        if (record.name == nullptr) {
            record.upcast = detail::upcastFor<T, Base>();
        }
    }
    detail::storeType(typeid(T), &record);
    return ClassScope<T>(Scope::defineClass(parent, name, &record, base));
}

// Binds engine::class_base as "class_base" and engine::casting::class_info as "__class_info" in
// this VM unless they are bound there already.
void bindClassInformation(lua_State* L);

// Whether T's class is bound in the VM of `L`: a class is bound once per VM, and a registrar that
// shares a class with another binds it only when it is missing.
template <class T>
[[nodiscard]] bool isBound(lua_State* L) {
    return detail::isBoundIn(L, &detail::classRecord<T>());
}

namespace detail {

template <class T>
struct BoundBaseOf {
    using type = typename T::BaseClass;
};
template <>
struct BoundBaseOf<engine::class_base> {
    using type = void;
};

template <class T>
struct CastStatics {
    static int exactCast(lua_State* L) {
        (void)s_signatures;
        return cast(L, [](const engine::class_base* o) { return engine::casting::exact_cast<T>(o); });
    }
    static int fastCast(lua_State* L) {
        return cast(L, [](const engine::class_base* o) { return engine::casting::fast_cast<T>(o); });
    }
    static int classInfo(lua_State* L) {
        pushStatic(L, &T::staticClassInfo(), true);
        return 1;
    }

private:
    // Three overloads. A shared holder gives a shared holder of the same object (one reference
    // more), so that a cast keeps its object alive as the value it was cast from does. Otherwise a
    // non-const object gives a non-const result, a const one a const result. The result shows its
    // object's run-time class, as every pushed object does: the value of a tracked object is the one
    // value of that object and view, any other carries the life of the value it was made from, and
    // one of an object without a life keeps that value alive (it may be a view into a shared
    // holder's object, or own its object).
    template <class Cast>
    static int cast(lua_State* L, Cast castTo) {
        auto* const root = &classRecord<engine::class_base>();
        if (lua_gettop(L) == 1) {
            const HeldObject source = heldAt(L, 1);
            if (source.isObject() && source.holder != nullptr && derivesFrom(source.record, root)) {
                const auto* const object = static_cast<const engine::class_base*>(objectAs(source, root));
                if (source.kind() == kStdSharedKind) {
                    pushAliasing<std::shared_ptr<void>>(L, source, const_cast<T*>(castTo(object)),
                                                        kStdSharedKind);
                    return 1;
                }
                if (source.kind() == kBoostSharedKind) {
                    pushAliasing<boost::shared_ptr<void>>(L, source, const_cast<T*>(castTo(object)),
                                                          kBoostSharedKind);
                    return 1;
                }
            }
        }
        for (const bool allowConst : {false, true}) {
            if (lua_gettop(L) == 1 && matchObject<engine::class_base>(L, 1, allowConst)) {
                const HeldObject source = heldAt(L, 1);
                const auto* const object = static_cast<const engine::class_base*>(objectAs(source, root));
                T* const result = const_cast<T*>(castTo(object));
                if (result == nullptr || lifeOf(result) != nullptr || source.life() == nullptr) {
                    pushPointer(L, result, allowConst);
                    if (result != nullptr && lifeOf(result) == nullptr && source.life() == nullptr) {
                        keepAlive(L, 1);
                    }
                } else {
                    void* address = nullptr;
                    ClassRecord* const record = shownClassOf(L, result, address);
                    pushObject(L, address, record, &identityGet, nullptr, allowConst, kPlainKind,
                               source.life());
                }
                return 1;
            }
        }
        noMatchingOverload(L);
    }

    // A shared holder of `result` (nil for null) sharing the ownership of the holder `source`.
    template <class Erased>
    static void pushAliasing(lua_State* L, const HeldObject& source, T* result, std::uint32_t kind) {
        if (result == nullptr) {
            lua_pushnil(L);
            return;
        }
        void* address = nullptr;
        ClassRecord* const record = shownClassOf(L, result, address);
        auto* const copy = new Erased(*static_cast<const Erased*>(source.holder->holder), address);
        pushObject(L, copy, record, &sharedGet<Erased>, &destroyShared<Erased>, false, kind);
    }

    static SignatureRecord castSignature() {
        const ClassRecord* const root = &classRecord<engine::class_base>();
        return {true,
                {{1, {{Parameter::Kind::Shared, root, false, false}}},
                 {1, {{Parameter::Kind::Object, root, false, false}}},
                 {1, {{Parameter::Kind::Object, root, false, true}}}}};
    }
    static inline const bool s_signatures = recordSignature(&exactCast, castSignature()) &&
                                            recordSignature(&fastCast, castSignature()) &&
                                            recordSignature(&classInfo, {false, {{1, {}}}});
};

}  // namespace detail

// ScriptBase is the bound base class: the native base class unless a class is shown to scripts
// under a base further up (its members then do not reach the native base's).
template <class T, class ScriptBase = typename detail::BoundBaseOf<T>::type>
class ClassBinder : public ClassScope<T> {
    static_assert(std::is_base_of_v<engine::class_base, T>, "ClassBinder binds engine classes");

public:
    using Base = ScriptBase;

    ClassBinder(lua_State* L, const char* name) : ClassScope<T>(define(L, name)) {}
    // Binds into the state that krlb::stateProvider gives.
    explicit ClassBinder(const char* name) : ClassBinder(providedState(name), name) {}

private:
    static lua_State* providedState(const char* name) {
        lua_State* const L = stateProvider != nullptr ? stateProvider() : nullptr;
        if (L == nullptr) {
            detail::reportNoState(name);
        }
        return L;
    }

    static Scope define(lua_State* L, const char* name) {
        if (L == nullptr) {
            return Scope(Ref());
        }
        if constexpr (!std::is_same_v<T, engine::class_base>) {
            bindClassInformation(L);
        }
        ClassScope<T> scope = defineClass<T, Base>(Scope(globals(L)), name);
        if (scope.bound()) {
            scope.scope().function(&detail::CastStatics<T>::exactCast, "exact_cast");
            scope.scope().function(&detail::CastStatics<T>::fastCast, "fast_cast");
            scope.scope().defStatic("class_info", &detail::CastStatics<T>::classInfo);
        }
        return scope.scope();
    }
};

}  // namespace krlb
