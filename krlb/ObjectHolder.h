#pragma once
// Object values: native objects as the VM sees them.
//
// An object value is a full userdata that starts with one ObjectHolder, with the class metatable of
// its record as metatable. Every operation that reads a holder first makes sure the value is one:
// a full userdata at least the holder's size carrying the holder's mark. Scripts cannot make
// userdata of their own, so nothing a script passes can be read as an object unless it is one.
//
// A value type returned by value lives inside its userdata, right after the holder (kInline), so a
// result costs one allocation of the VM and no native heap copy. When its type is trivially
// destructible such a value has a metatable of its class without "__gc" (pushInlineMetatable), so
// the collector frees it without a finaliser. So does a pointer value that owns nothing and carries
// no life (it has no `destroy`); keepAlive gives a value the full metatable when it hands it a life.
//
// A value of an object that can be destroyed while scripts still hold it (an engine::LifeTracked)
// carries the object's life, and a holder may keep a weak reference in place of the object (a handle
// that `get` resolves): once the object is gone the value is no object to any test, so a call through
// it raises the bad-argument error ("... got destroyed ClassName") instead of reading freed memory. A
// value that refers into such an object (a member returned by reference) carries the same life.

#include <cstdint>
#include <string>

#include <lua.hpp>

#include "engine/core/LifeCell.h"
#include "krlb/ClassRecord.h"

namespace krlb::detail {

struct ObjectHolder {
    void* holder;
    ClassRecord* record;
    void* (*get)(void* holder);
    void (*destroy)(ObjectHolder* self);
    std::uint32_t flags;
    std::uint32_t mark;
    // The object's life, or null for an object that lives as long as its value needs it (statics,
    // shared pointers, value types that only scripts hold).
    engine::LifeCell* life;
};

inline constexpr std::uint32_t kOwned = 1U;
inline constexpr std::uint32_t kConst = 2U;
inline constexpr std::uint32_t kKindShift = 2U;
inline constexpr std::uint32_t kInline = 1U << 31U;
inline constexpr std::uint32_t kHolderMark = 0x6b726c62U;

// Wrapper kinds; 0 is a plain pointer.
inline constexpr std::uint32_t kPlainKind = 0;
inline constexpr std::uint32_t kBoostSharedKind = 1;
inline constexpr std::uint32_t kStdSharedKind = 2;

[[nodiscard]] inline std::uint32_t wrapperKind(const ObjectHolder& h) {
    return (h.flags & ~kInline) >> kKindShift;
}

void* identityGet(void* holder);

// The holder of the object value at `index`, alive or not; null when the value is no object value
// or has been collected.
[[nodiscard]] inline ObjectHolder* storedHolderAt(lua_State* L, int index) {
    auto* const h = static_cast<ObjectHolder*>(lua_touserdata(L, index));
    // Light userdata report length 0, so the size test also rejects them.
    if (h == nullptr || lua_objlen(L, index) < sizeof(ObjectHolder) || h->mark != kHolderMark ||
        h->holder == nullptr) {
        return nullptr;
    }
    return h;
}

// The life is asked first: a weak reference's `get` may only run while its holder's life allows.
[[nodiscard]] inline bool isAlive(const ObjectHolder& h) {
    return (h.life == nullptr || h.life->alive()) && h.get(h.holder) != nullptr;
}

// The holder of the object value at `index`, or null when the value is not an object value whose
// object still exists.
[[nodiscard]] inline ObjectHolder* holderAt(lua_State* L, int index) {
    ObjectHolder* const h = storedHolderAt(L, index);
    return h != nullptr && isAlive(*h) ? h : nullptr;
}

[[nodiscard]] inline bool derivesFrom(const ClassRecord* record, const ClassRecord* target) {
    for (; record != nullptr; record = record->base) {
        if (record == target) {
            return true;
        }
    }
    return false;
}

// Pushes nil for a null holder. A record that is not bound in this VM cannot be shown: the holder
// is destroyed as the collector would have done, and nil is pushed. The value keeps `life` (may be
// null) for as long as it exists.
void pushObject(lua_State* L, void* holder, ClassRecord* record, void* (*get)(void*),
                void (*destroy)(ObjectHolder*), bool owned, bool isConst, std::uint32_t kind,
                engine::LifeCell* life = nullptr);

// The class metatable of `record` without "__gc", for inline values that need no finaliser; made on
// first use from the class metatable, and kept in step with it (copyToInlineMetatable), so that
// values made before a class gains an operator have it too. False (and nothing pushed) when the
// class is not bound there.
[[nodiscard]] bool pushInlineMetatable(lua_State* L, const ClassRecord* record);
// Stores the key and value on top of the stack (left there) into the inline metatable of
// `record`, when one was made.
void copyToInlineMetatable(lua_State* L, const ClassRecord* record);

// Callers check the value first.
[[nodiscard]] void* toObject(lua_State* L, int index);
[[nodiscard]] void* toHolder(lua_State* L, int index);
void* releaseObject(lua_State* L, int index);

[[nodiscard]] bool isExactly(lua_State* L, int index, const ClassRecord* record);
[[nodiscard]] bool isInstanceOf(lua_State* L, int index, const ClassRecord* record);
[[nodiscard]] bool isConstInstanceOf(lua_State* L, int index, const ClassRecord* record);
[[nodiscard]] bool isWrappedInstanceOf(lua_State* L, int index, const ClassRecord* record,
                                       std::uint32_t kind);

// The object of `h` as a pointer to `target`, which must be the holder's record or one of its bases.
[[nodiscard]] inline void* objectAs(const ObjectHolder& h, const ClassRecord* target) {
    void* p = h.get(h.holder);
    for (const ClassRecord* r = h.record; r != target && r != nullptr; r = r->base) {
        if (r->upcast != nullptr) {
            p = r->upcast(p);
        }
    }
    return p;
}

// "destroyed " before the class name for a value whose object is gone.
[[nodiscard]] std::string typeName(lua_State* L, int index);

// The class metatable of `record` in this VM onto the stack; false (and nothing pushed) when the
// class is not bound there.
[[nodiscard]] bool pushClassMetatable(lua_State* L, const ClassRecord* record);
void storeClassMetatable(lua_State* L, const ClassRecord* record, int metatableIndex);
// Whether the class of `record` exists in this VM.
[[nodiscard]] bool isBoundIn(lua_State* L, const ClassRecord* record);

}  // namespace krlb::detail
