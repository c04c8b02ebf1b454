#pragma once
// Conversions between script values and native values at the boundary of bound functions.
//
// Stack<T> describes one native type T as a parameter (match: may this value be passed, used by
// overload dispatch; get: convert, raising the bad-argument error where the value cannot be one)
// and as a result (push). Numbers are the VM's doubles: integers truncate toward zero (saturating
// at the type's range, NaN reads as 0), floats round. Object parameters always test the value
// against the class record before it is read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/shared_ptr.hpp>
#include <lua.hpp>

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"
#include "krlb/ClassRecord.h"
#include "krlb/Error.h"
#include "krlb/ObjectHolder.h"
#include "krlb/Ref.h"

namespace krlb {

class Function;

template <class T, class Enable = void>
struct Stack;

// A parameter that accepts only values of exactly T's class (const or not), as a const T&.
// Exactly<std::string> accepts only strings (numbers do not pass), as a std::string.
template <class T>
struct Exactly {};

// A parameter that accepts only a table, read as a reference to it (a Ref, which it converts to).
class Table : public Ref {
public:
    Table() = default;
    explicit Table(Ref table) : Ref(std::move(table)) {}
};

namespace detail {
template <class I>
[[nodiscard]] I toInteger(double d);
template <class F>
[[nodiscard]] F toFloating(double d);
}  // namespace detail

// A script number as the native number type N, as parameters convert it: integers truncate toward
// zero and saturate at N's range (NaN reads as 0); floats round, and overflow to infinity.
template <class N>
[[nodiscard]] N fromNumber(double d) {
    if constexpr (std::is_floating_point_v<N>) {
        return detail::toFloating<N>(d);
    } else {
        return detail::toInteger<N>(d);
    }
}

namespace detail {

template <class I>
[[nodiscard]] I toInteger(double d) {
    using L = std::numeric_limits<I>;
    if (std::isnan(d)) {
        return I{0};
    }
    if (d <= static_cast<double>(L::lowest())) {
        return L::lowest();
    }
    if (d >= static_cast<double>(L::max())) {
        return L::max();
    }
    return static_cast<I>(d);
}

template <class F>
[[nodiscard]] F toFloating(double d) {
    if constexpr (std::is_same_v<F, float>) {
        if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
            return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        }
    }
    return static_cast<F>(d);
}

template <class T>
struct IsExactly : std::false_type {};
template <class T>
struct IsExactly<Exactly<T>> : std::true_type {};

template <class T>
struct IsSmartPointer : std::false_type {};
template <class T>
struct IsSmartPointer<boost::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};

// Class types that travel as object values (everything but the types with their own conversion).
template <class T>
inline constexpr bool isObjectClass =
    std::is_class_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, std::string_view> &&
    !std::is_same_v<T, Ref> && !std::is_same_v<T, Table> && !std::is_same_v<T, Function> &&
    !IsSmartPointer<T>::value && !IsExactly<T>::value;

template <class T>
[[nodiscard]] const char* expectedName() {
    const ClassRecord& r = classRecord<T>();
    return r.name != nullptr ? r.name : typeid(T).name();
}

template <class T>
void destroyPlain(ObjectHolder* h) {
    if ((h->flags() & kOwned) != 0) {
        delete static_cast<T*>(h->holder);
    }
}

template <class T>
void* sharedGet(void* holder) {
    return static_cast<T*>(holder)->get();
}

template <class T>
void destroyShared(ObjectHolder* h) {
    delete static_cast<T*>(h->holder);
}

// The life a value of `object` carries: its own when its class can be destroyed under scripts. An
// object seen only as engine::class_base is asked at run time, so that no value of it escapes the
// check.
template <class T>
[[nodiscard]] engine::LifeCell* lifeOf(T* object) {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_base_of_v<engine::LifeTracked, U>) {
        return &object->lifeCell();
    } else if constexpr (std::is_same_v<U, engine::class_base>) {
        const auto* const tracked = dynamic_cast<const engine::LifeTracked*>(object);
        return tracked != nullptr ? &tracked->lifeCell() : nullptr;
    } else {
        return nullptr;
    }
}

// The record an object is shown under in this VM: its run-time class when that is bound here,
// else its static type's.
template <class T>
ClassRecord* shownClassOf(lua_State* L, T* object, void*& address) {
    ClassRecord* record = dynamicClassOf(object, address);
    if (record != &classRecord<std::remove_cv_t<T>>() && !isBoundIn(L, record)) {
        address = const_cast<std::remove_cv_t<T>*>(object);
        record = staticClassOf(object);
    }
    return record;
}

// Pushes `object`, which the VM does not own, as an object value of its most derived bound class.
template <class T>
void pushPointer(lua_State* L, T* object, bool isConst, bool inBoundCall = false) {
    if (object == nullptr) {
        lua_pushnil(L);
        return;
    }
    void* address = nullptr;
    ClassRecord* const record = shownClassOf(L, object, address);
    engine::LifeCell* const life = lifeOf(object);
    if (record->name != nullptr) {
        if (life != nullptr) {
            pushTracked(L, address, record, isConst, life, nullptr, inBoundCall);
            return;
        }
        if (pushCompactPointer(L, address, record, isConst, inBoundCall)) {
            return;
        }
    }
    pushObject(L, address, record, &identityGet, nullptr, isConst, kPlainKind, life, inBoundCall);
}

// Pushes a value that owns `object` (deleting it when collected), of its most derived bound class
// where it can be deleted through T. A tracked object keeps its one value: one that exists already
// takes the object over.
template <class T>
void pushAdopted(lua_State* L, std::unique_ptr<T> object, bool inBoundCall = false) {
    using U = std::remove_cv_t<T>;
    if (object == nullptr) {
        lua_pushnil(L);
        return;
    }
    void* address = nullptr;
    ClassRecord* record = nullptr;
    if constexpr (std::has_virtual_destructor_v<U>) {
        record = shownClassOf(L, object.get(), address);
    } else {
        // Deleted as U, so it must be shown as U.
        address = const_cast<U*>(object.get());
        record = staticClassOf(object.get());
    }
    engine::LifeCell* const life = lifeOf(object.get());
    // From here on the value, or its failure, deletes the object.
    (void)object.release();
    if (life != nullptr && record->name != nullptr) {
        pushTracked(L, address, record, std::is_const_v<T>, life, &destroyPlain<U>, inBoundCall);
        return;
    }
    pushObject(L, address, record, &identityGet, &destroyPlain<U>, std::is_const_v<T>, kPlainKind, life,
               inBoundCall);
}

// Pushes `object`, which the VM does not own, shown as T itself whatever its run-time class.
// `life` stands in for the object's own when given (a cast hands on the life of the value it was
// made from).
template <class T>
void pushStatic(lua_State* L, T* object, bool isConst, engine::LifeCell* life = nullptr) {
    using U = std::remove_cv_t<T>;
    if (object != nullptr && life == nullptr) {
        life = lifeOf(object);
    }
    pushObject(L, const_cast<U*>(object), staticClassOf(object), &identityGet, nullptr, isConst, kPlainKind,
               life);
}

template <class T>
void destroyInline(ObjectHolder* h) {
    static_cast<T*>(h->holder)->~T();
}

// The userdata of an inline value: the holder, then the object.
template <class T>
struct InlineValue {
    ObjectHolder holder;
    alignas(T) unsigned char storage[sizeof(T)];
};

// The userdata of a compact value: the tag, then the object.
template <class T>
struct CompactValue {
    HolderTag tag;
    alignas(T) unsigned char storage[sizeof(T)];
};

// Pushes the compact value of `value` (class id `id`) with the metatable `pushMetatable` pushes, or
// nil when it pushes none (returns false). Not a value until it is made: a constructor that throws
// leaves a userdata nothing reads.
template <class U, class T, class PushMetatable>
void pushCompactValue(lua_State* L, std::uint32_t id, T&& value, PushMetatable&& pushMetatable) {
    static_assert(offsetof(CompactValue<U>, storage) == kCompactOffset);
    auto* const box = static_cast<CompactValue<U>*>(lua_newuserdata(L, sizeof(CompactValue<U>)));
    box->tag = HolderTag{0, id};
    if (!pushMetatable()) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    new (box->storage) U(std::forward<T>(value));
    box->tag.mark = kCompactMark;
    lua_setmetatable(L, -2);
}

// A value type inside its userdata; shown as its own class, which it is. The VM aligns userdata to
// 8 bytes, so a type that needs more is copied to the heap instead. A trivially destructible one
// is a compact value: nothing but its class's id beside it, and no finaliser.
template <class T>
void pushOwnedCopy(lua_State* L, T&& value, bool inBoundCall = false) {
    using U = std::remove_cvref_t<T>;
    if constexpr (alignof(U) > 8 || std::is_base_of_v<engine::LifeTracked, U> || std::is_polymorphic_v<U>) {
        pushAdopted(L, std::make_unique<U>(std::forward<T>(value)));
    } else {
        ClassRecord* const record =
            classRecord<U>().name != nullptr ? &classRecord<U>() : findType(typeid(U));
        if (record == nullptr || record->name == nullptr) {
            lua_pushnil(L);
            return;
        }
        if constexpr (std::is_trivially_destructible_v<U>) {
            const std::uint32_t id = compactId(record, sizeof(U));
            if (id != 0) {
                pushCompactValue<U>(L, id, std::forward<T>(value),
                                    [&] { return pushValueMetatable(L, record, true, inBoundCall); });
                return;
            }
        }
        constexpr bool trivial = std::is_trivially_destructible_v<U>;
        auto* const box = static_cast<InlineValue<U>*>(lua_newuserdata(L, sizeof(InlineValue<U>)));
        // No object until it is made: a constructor that throws leaves a userdata nothing reads.
        box->holder = ObjectHolder{{kHolderMark, 0}, nullptr, record, &identityGet, nullptr, nullptr};
        if (!pushValueMetatable(L, record, trivial, inBoundCall)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        U* const object = new (box->storage) U(std::forward<T>(value));
        box->holder.holder = object;
        box->holder.destroy = trivial ? nullptr : &destroyInline<U>;
        box->holder.tag.word = kOwned | kInline;
        lua_setmetatable(L, -2);
    }
}

// Value types whose values never need a finaliser, whichever holder pushOwnedCopy gives them.
template <class U>
[[nodiscard]] constexpr bool finaliserFreeValue() {
    if constexpr (isObjectClass<U>) {
        return alignof(U) <= 8 && !std::is_base_of_v<engine::LifeTracked, U> && !std::is_polymorphic_v<U> &&
               std::is_trivially_destructible_v<U>;
    } else {
        return false;
    }
}
template <class U>
inline constexpr bool isFinaliserFreeValue = finaliserFreeValue<U>();

// A compact value of `value` made by a closure that pushBoundFunction made with the metatable of
// U's values in upvalue 2, once U's class was bound and had a compact id for values of U's size
// (see registerKnownResult): neither can change since.
template <class T>
void pushKnownCompactValue(lua_State* L, T&& value) {
    using U = std::remove_cvref_t<T>;
    pushCompactValue<U>(L, classRecord<U>().compactId.load(std::memory_order_acquire), std::forward<T>(value),
                        [L] {
                            lua_pushvalue(L, lua_upvalueindex(2));
                            return true;
                        });
}

// Classes whose pointers need nothing but a compact pointer value, and always show as themselves:
// neither polymorphic (no run-time class to look for) nor tracked.
template <class U>
[[nodiscard]] constexpr bool compactPointerClass() {
    if constexpr (isObjectClass<U>) {
        return !std::is_polymorphic_v<U> && !std::is_base_of_v<engine::LifeTracked, U>;
    } else {
        return false;
    }
}
template <class U>
inline constexpr bool isCompactPointerClass = compactPointerClass<U>();

// A compact pointer value of `object` (nil for null) made by a closure that pushBoundFunction made
// with the metatable of the class's values in upvalue 2 (see registerKnownResult).
template <class T>
void pushKnownCompactPointer(lua_State* L, T* object) {
    using U = std::remove_cv_t<T>;
    if (object == nullptr) {
        lua_pushnil(L);
        return;
    }
    newCompactPointer(L, const_cast<U*>(object), classRecord<U>().compactId.load(std::memory_order_acquire),
                      std::is_const_v<T>);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_setmetatable(L, -2);
}

// Shared holders keep a type-erased copy (an aliasing SP<void> pointing at the object as its
// record's type), so a parameter can take an SP of any base class of the value's class.
template <template <class> class SP, std::uint32_t Kind>
struct Shared {
    using Erased = SP<void>;

    template <class T>
    static void push(lua_State* L, const SP<T>& pointer) {
        if (!pointer) {
            lua_pushnil(L);
            return;
        }
        void* address = nullptr;
        ClassRecord* const record = shownClassOf(L, pointer.get(), address);
        auto* const erased = new Erased(pointer, address);
        pushObject(L, erased, record, &sharedGet<Erased>, &destroyShared<Erased>, false, Kind);
    }

    template <class T>
    static bool match(lua_State* L, int index) {
        const HeldObject h = heldAt(L, index);
        return h.isObject() && h.kind() == Kind && derivesFrom(h.record, &classRecord<std::remove_cv_t<T>>());
    }

    template <class T>
    static SP<T> get(lua_State* L, int index) {
        if (lua_isnil(L, index)) {
            return {};
        }
        ClassRecord* const record = &classRecord<std::remove_cv_t<T>>();
        const HeldObject h = heldAt(L, index);
        // Only full holders carry a wrapper kind.
        if (!h.isObject() || h.kind() != Kind || !derivesFrom(h.record, record)) {
            argumentError(L, index, expectedName<std::remove_cv_t<T>>());
        }
        return SP<T>(*static_cast<const Erased*>(h.holder->holder), static_cast<T*>(objectAs(h, record)));
    }
};

// The object at `index` as a T, after the class test. Raises the bad-argument error otherwise.
template <class T>
[[nodiscard]] T* checkObject(lua_State* L, int index, bool allowConst) {
    ClassRecord* const record = &classRecord<std::remove_cv_t<T>>();
    const HeldObject h = heldAt(L, index);
    if (!h.isObject() || (!allowConst && h.isConst()) || !derivesFrom(h.record, record)) {
        argumentError(L, index, expectedName<std::remove_cv_t<T>>());
    }
    return static_cast<T*>(objectAs(h, record));
}

template <class T>
[[nodiscard]] bool matchObject(lua_State* L, int index, bool allowConst) {
    const HeldObject h = heldAt(L, index);
    return h.isObject() && (allowConst || !h.isConst()) &&
           derivesFrom(h.record, &classRecord<std::remove_cv_t<T>>());
}

// Keeps the value at `ownerIndex` alive while the object value on top of the stack lives (a
// reference into the owner's storage).
void keepAlive(lua_State* L, int ownerIndex);

}  // namespace detail

// Reads a parameter without consuming a script value.
template <>
struct Stack<lua_State*> {
    static constexpr int width = 0;
    static bool match(lua_State*, int) { return true; }
    static lua_State* get(lua_State* L, int) { return L; }
};

template <>
struct Stack<bool> {
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return lua_isboolean(L, i); }
    static bool get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
    static void push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return lua_isnumber(L, i) != 0; }
    static T get(lua_State* L, int i) { return fromNumber<T>(lua_tonumber(L, i)); }
    static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using Underlying = std::underlying_type_t<T>;
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return lua_isnumber(L, i) != 0; }
    static T get(lua_State* L, int i) { return static_cast<T>(fromNumber<Underlying>(lua_tonumber(L, i))); }
    static void push(lua_State* L, T v) {
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<Underlying>(v)));
    }
};

// Strings accept strings and numbers (converted as the VM converts them).
template <>
struct Stack<const char*> {
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return lua_isstring(L, i) != 0; }
    static const char* get(lua_State* L, int i) {
        const char* const s = lua_tostring(L, i);
        if (s == nullptr) {
            argumentError(L, i, "string");
        }
        return s;
    }
    static void push(lua_State* L, const char* v) {
        if (v == nullptr) {
            lua_pushnil(L);
        } else {
            lua_pushstring(L, v);
        }
    }
};

template <>
struct Stack<std::string_view> {
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return lua_isstring(L, i) != 0; }
    static std::string_view get(lua_State* L, int i) {
        std::size_t length = 0;
        const char* const s = lua_tolstring(L, i, &length);
        if (s == nullptr) {
            argumentError(L, i, "string");
        }
        return {s, length};
    }
    static void push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Stack<std::string> {
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return lua_isstring(L, i) != 0; }
    static std::string get(lua_State* L, int i) { return std::string(Stack<std::string_view>::get(L, i)); }
    static void push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

// Object parameters. Object entries also have pushResult, the push of a bound function's result
// (see pushBoundFunction). Pointers also accept nil (as a null pointer); references never do. Const
// forms accept const and non-const values, the others only non-const ones.
template <class T>
struct Stack<T*, std::enable_if_t<detail::isObjectClass<std::remove_cv_t<T>>>> {
    static constexpr bool allowConst = std::is_const_v<T>;
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) {
        return lua_isnil(L, i) || detail::matchObject<T>(L, i, allowConst);
    }
    static T* get(lua_State* L, int i) {
        return lua_isnil(L, i) ? nullptr : detail::checkObject<T>(L, i, allowConst);
    }
    static void push(lua_State* L, T* v) { detail::pushPointer(L, v, allowConst); }
    static void pushResult(lua_State* L, T* v) { detail::pushPointer(L, v, allowConst, true); }
};

template <class T>
struct Stack<T&, std::enable_if_t<detail::isObjectClass<std::remove_cv_t<T>>>> {
    static constexpr bool allowConst = std::is_const_v<T>;
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return detail::matchObject<T>(L, i, allowConst); }
    static T& get(lua_State* L, int i) { return *detail::checkObject<T>(L, i, allowConst); }
    static void push(lua_State* L, T& v) { detail::pushPointer(L, &v, allowConst); }
    static void pushResult(lua_State* L, T& v) { detail::pushPointer(L, &v, allowConst, true); }
};

// By value: parameters copy from any instance; results become new owned objects.
template <class T>
struct Stack<T, std::enable_if_t<detail::isObjectClass<T> && !std::is_const_v<T>>> {
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return detail::matchObject<T>(L, i, true); }
    static const T& get(lua_State* L, int i) { return *detail::checkObject<const T>(L, i, true); }
    static void push(lua_State* L, const T& v) { detail::pushOwnedCopy(L, v); }
    static void push(lua_State* L, T&& v) { detail::pushOwnedCopy(L, std::move(v)); }
    static void pushResult(lua_State* L, const T& v) { detail::pushOwnedCopy(L, v, true); }
    static void pushResult(lua_State* L, T&& v) { detail::pushOwnedCopy(L, std::move(v), true); }
};

template <>
struct Stack<Exactly<std::string>> {
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string get(lua_State* L, int i) {
        if (!match(L, i)) {
            argumentError(L, i, "string");
        }
        std::size_t length = 0;
        const char* const s = lua_tolstring(L, i, &length);
        return {s, length};
    }
};

template <class T>
struct Stack<Exactly<T>> {
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return detail::isExactly(L, i, &detail::classRecord<T>()); }
    static const T& get(lua_State* L, int i) {
        if (!match(L, i)) {
            argumentError(L, i, detail::expectedName<T>());
        }
        return *static_cast<const T*>(detail::toObject(L, i));
    }
};

// Shared pointers; a null one travels as nil, and nil reads back as a null one.
template <class T>
struct Stack<boost::shared_ptr<T>> {
    using S = detail::Shared<boost::shared_ptr, detail::kBoostSharedKind>;
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return S::match<T>(L, i); }
    static boost::shared_ptr<T> get(lua_State* L, int i) { return S::get<T>(L, i); }
    static void push(lua_State* L, const boost::shared_ptr<T>& v) { S::push(L, v); }
};

template <class T>
struct Stack<std::shared_ptr<T>> {
    using S = detail::Shared<std::shared_ptr, detail::kStdSharedKind>;
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return S::match<T>(L, i); }
    static std::shared_ptr<T> get(lua_State* L, int i) { return S::get<T>(L, i); }
    static void push(lua_State* L, const std::shared_ptr<T>& v) { S::push(L, v); }
};

// Objects handed to the VM: results only. A null one travels as nil.
template <class T>
struct Stack<std::unique_ptr<T>, std::enable_if_t<detail::isObjectClass<std::remove_cv_t<T>>>> {
    static constexpr int width = 1;
    static void push(lua_State* L, std::unique_ptr<T> v) { detail::pushAdopted(L, std::move(v)); }
    static void pushResult(lua_State* L, std::unique_ptr<T> v) { detail::pushAdopted(L, std::move(v), true); }
};

// The Stack entry for a declared parameter or result type: scalars, strings and shared pointers
// lose reference and const; objects keep them.
template <class T>
struct StackTypeOf {
    using Bare = std::remove_cvref_t<T>;
    using type = std::conditional_t<
        detail::isObjectClass<Bare> && std::is_reference_v<T>, T,
        std::conditional_t<std::is_same_v<Bare, const char*> || !std::is_pointer_v<Bare>, Bare, T>>;
};

template <class T>
using StackFor = Stack<typename StackTypeOf<T>::type>;

template <>
struct Stack<Ref> {
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return lua_type(L, i) != LUA_TNONE; }
    static Ref get(lua_State* L, int i) { return Ref::fromStack(L, i); }
    static void push(lua_State* L, const Ref& v) { v.push(L); }
};

template <>
struct Stack<Table> {
    static constexpr int width = 1;
    static bool match(lua_State* L, int i) { return lua_istable(L, i); }
    static Table get(lua_State* L, int i) {
        if (!match(L, i)) {
            argumentError(L, i, "table");
        }
        return Table(Ref::fromStack(L, i));
    }
    static void push(lua_State* L, const Table& v) { v.push(L); }
};

template <class T>
void Ref::set(const char* name, const T& value) const {
    lua_State* const L = state();
    if (L == nullptr) {
        return;
    }
    Stack<T>::push(L, value);
    setField(name);
}

// ---- Values in hand-written native functions
//
// A bound function made with krlb::wrap reads its arguments and pushes its result through these
// conversions by itself; a native function written by hand uses the same ones below, so that both
// test, convert, raise and make values alike.

// Pushes a native value as the script value it converts to. Objects given by value or reference
// are copied into new owned values. A pointer is shown without ownership: the value of an object
// that can be destroyed under scripts (an engine::LifeTracked) carries its life and reads as
// destroyed once the object is gone, and the VM keeps one such value per object and view (const or
// not) while scripts hold it, so pushing the object again gives that value (`rawequal` holds). A
// std::unique_ptr hands its object to the VM: the value owns it and deletes it when collected,
// unless native code takes it back (takeOwnership) or the object has been destroyed meanwhile. A
// class that is not bound in the VM pushes nil (an object handed over is deleted).
template <class T>
void push(lua_State* L, T&& value) {
    Stack<std::decay_t<T>>::push(L, std::forward<T>(value));
}

// Whether the value at `index` passes as a parameter of type T, as overload dispatch asks: an object
// value by its class and view (T& and T* take non-const values only, const T& and const T* either;
// a pointer also nil; a destroyed object passes as nothing), numbers, strings, functions and shared
// pointers as they convert.
template <class T>
[[nodiscard]] bool is(lua_State* L, int index) {
    return StackFor<T>::match(L, index);
}

// The value at `index` as a parameter of type T (is<T>): an object reference or pointer after the
// class test, a number converted, a string, a shared pointer. Raises the bad-argument error ("bad
// argument 1.000000 to 'f' (Foo expected, got destroyed Foo)") where it is none.
template <class T>
[[nodiscard]] decltype(auto) check(lua_State* L, int index) {
    return StackFor<T>::get(L, index);
}

// Whether the object value at `index` owns its object and can give it up: a value that a script's
// constructor made or that was pushed with a std::unique_ptr, whose object no one has taken over
// since. False for value types that live inside their script value.
[[nodiscard]] bool owns(lua_State* L, int index);

// Takes the object of the owning value at `index` over from the VM: the value stays, a value of the
// same object that no longer deletes it (and reads as destroyed once the new owner deletes a tracked
// object). Null, with nothing changed, when the value is no T (is<T&>) or does not own its object
// (owns), or when its object could not be deleted as a T (a class without a virtual destructor,
// shown as another class).
template <class T>
[[nodiscard]] std::unique_ptr<T> takeOwnership(lua_State* L, int index) {
    static_assert(!std::is_const_v<T>, "an owner deletes its object");
    if (!is<T&>(L, index) || !owns(L, index)) {
        return {};
    }
    if constexpr (!std::has_virtual_destructor_v<T>) {
        if (!detail::isExactly(L, index, &detail::classRecord<T>())) {
            return {};
        }
    }
    T& object = check<T&>(L, index);
    (void)detail::releaseObject(L, index);
    return std::unique_ptr<T>(&object);
}

}  // namespace krlb
