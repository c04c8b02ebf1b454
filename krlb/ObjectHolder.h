#pragma once
// Object values: native objects as the VM sees them.
//
// An object value is a full userdata that starts with a HolderTag, with a class metatable of its
// record as metatable. Scripts cannot make userdata of their own, so nothing a script passes can be
// read as an object unless it is one; every reader still makes sure the value is one (a full
// userdata long enough for its tag and what the tag says follows, carrying one of the marks)
// and goes through heldAt / storedAt, which hand back a HeldObject whatever the holder's kind:
//
// - a full holder (kHolderMark, ObjectHolder): a pointer or a shared pointer's copy, with the
//   functions that resolve and destroy it and the object's life. A value type
//   that is not trivially destructible lives inside the userdata, right after the holder (kInline),
//   and is destroyed in place by the finaliser.
// - a compact value (kCompactMark, the tag then the object): a trivially destructible value type
//   returned by value or made by a script's constructor. The tag's second word is the class's
//   compact id (compactId), which is all the binding needs to find the class and check the type;
//   the value has no life, no owner and no finaliser, so the collector frees it as it frees any
//   plain userdata, and a result costs what a hand-written binding's value userdata costs.
// - a compact pointer (kPointerMark, the tag then the pointer): a pointer that owns nothing and
//   carries no life; the tag's word also says whether it is a const view (kConstTag). Its value
//   takes a full holder when keepAlive hands it its owner's life.
//
// Values that need no finaliser (compact values, and pointer values that own nothing and carry no
// life) have a metatable of their class without "__gc" (pushInlineMetatable); keepAlive gives a
// value the full metatable when it hands it a life.
//
// A value of an object that can be destroyed while scripts still hold it (an engine::LifeTracked)
// carries the object's life, the one thing that tells whether an object value's object still exists:
// once the life has ended the value is no object to any test, so a call through it raises the
// bad-argument error ("... got destroyed ClassName") instead of reading freed memory. A value that
// refers into such an object (a member returned by reference) carries the same life.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "engine/core/LifeCell.h"
#include "krlb/ClassRecord.h"

namespace krlb::detail {

struct HolderTag {
    std::uint32_t mark;
    // A full holder's flags, or a compact value's or pointer's class id (with kConstTag).
    std::uint32_t word;
};

struct ObjectHolder {
    HolderTag tag;
    void* holder;
    ClassRecord* record;
    void* (*get)(void* holder);
    void (*destroy)(ObjectHolder* self);
    // The object's life, or null for an object that lives as long as its value needs it (statics,
    // shared pointers, value types that only scripts hold).
    engine::LifeCell* life;

    [[nodiscard]] std::uint32_t flags() const { return tag.word; }
};

inline constexpr std::uint32_t kOwned = 1U;
inline constexpr std::uint32_t kConst = 2U;
inline constexpr std::uint32_t kKindShift = 2U;
inline constexpr std::uint32_t kInline = 1U << 31U;
inline constexpr std::uint32_t kHolderMark = 0x6b726c62U;
inline constexpr std::uint32_t kCompactMark = 0x6b726c76U;
inline constexpr std::uint32_t kPointerMark = 0x6b726c70U;
// In a compact tag's word, beside the class id: a const view.
inline constexpr std::uint32_t kConstTag = 1U << 31U;
// Where a compact value's object (or a compact pointer) starts; compact values are only made of
// types aligned to at most this, the VM's alignment of userdata.
inline constexpr std::size_t kCompactOffset = sizeof(HolderTag);

// Wrapper kinds; 0 is a plain pointer.
inline constexpr std::uint32_t kPlainKind = 0;
inline constexpr std::uint32_t kBoostSharedKind = 1;
inline constexpr std::uint32_t kStdSharedKind = 2;

[[nodiscard]] inline std::uint32_t wrapperKind(std::uint32_t flags) {
    return (flags & ~kInline) >> kKindShift;
}

void* identityGet(void* holder);

// The classes that have compact values or pointers, by compact id (1 up; 0 is none), with the
// size of their compact values (0 until the first). An entry's record is written once, before its
// id is handed out.
struct CompactClass {
    std::atomic<ClassRecord*> record{nullptr};
    std::atomic<std::uint32_t> size{0};
};
inline constexpr std::uint32_t kCompactClasses = 4096;
extern CompactClass g_compact_classes[kCompactClasses];

[[nodiscard]] std::uint32_t assignCompactId(ClassRecord* record, std::uint32_t size);

// The compact id of `record` for a compact value of `size` bytes, or for a compact pointer when
// `size` is 0; given on first use. 0 when every id is taken (values of the class then take a full
// holder).
[[nodiscard]] inline std::uint32_t compactId(ClassRecord* record, std::uint32_t size) {
    const std::uint32_t id = record->compactId.load(std::memory_order_acquire);
    if (id != 0 && (size == 0 || g_compact_classes[id].size.load(std::memory_order_relaxed) == size)) {
        return id;
    }
    return assignCompactId(record, size);
}

// What an object value shows, whichever holder it has.
struct HeldObject {
    // Null when the value is no object value (or has been collected).
    ClassRecord* record = nullptr;
    // The object as a pointer to the record's type; null once the object is gone.
    void* object = nullptr;
    // The full holder; null for a compact value.
    ObjectHolder* holder = nullptr;
    std::uint32_t flags = 0;

    [[nodiscard]] bool isObject() const { return record != nullptr; }
    [[nodiscard]] bool alive() const { return object != nullptr; }
    [[nodiscard]] engine::LifeCell* life() const { return holder != nullptr ? holder->life : nullptr; }
    [[nodiscard]] bool isConst() const { return (flags & kConst) != 0; }
    [[nodiscard]] std::uint32_t kind() const { return wrapperKind(flags); }
};

// The full holder of the value at `index`, alive or not; null for a compact value, a value that
// is no object value or one that has been collected.
[[nodiscard]] inline ObjectHolder* fullHolderAt(lua_State* L, int index) {
    auto* const h = static_cast<ObjectHolder*>(lua_touserdata(L, index));
    // Light userdata report length 0, so the size test also rejects them.
    if (h == nullptr || lua_objlen(L, index) < sizeof(ObjectHolder) || h->tag.mark != kHolderMark ||
        h->holder == nullptr) {
        return nullptr;
    }
    return h;
}

// The object value at `index`, alive or not: `object` is null once its object is gone.
[[nodiscard]] inline HeldObject storedAt(lua_State* L, int index) {
    void* const data = lua_touserdata(L, index);
    if (data == nullptr) {
        return {};
    }
    const std::size_t length = lua_objlen(L, index);
    if (length < sizeof(HolderTag)) {
        return {};
    }
    const HolderTag& tag = *static_cast<const HolderTag*>(data);
    if (tag.mark == kCompactMark || tag.mark == kPointerMark) {
        const std::uint32_t id = tag.word & ~kConstTag;
        if (id == 0 || id >= kCompactClasses) {
            return {};
        }
        const CompactClass& entry = g_compact_classes[id];
        ClassRecord* const record = entry.record.load(std::memory_order_acquire);
        if (record == nullptr) {
            return {};
        }
        char* const body = static_cast<char*>(data) + kCompactOffset;
        if (tag.mark == kCompactMark) {
            const std::uint32_t size = entry.size.load(std::memory_order_relaxed);
            return size != 0 && length >= kCompactOffset + size ? HeldObject{record, body, nullptr, kOwned}
                                                                : HeldObject{};
        }
        void* object = nullptr;
        if (length < kCompactOffset + sizeof object) {
            return {};
        }
        std::memcpy(&object, body, sizeof object);
        return {record, object, nullptr, (tag.word & kConstTag) != 0 ? kConst : 0U};
    }
    if (tag.mark != kHolderMark || length < sizeof(ObjectHolder)) {
        return {};
    }
    auto* const h = static_cast<ObjectHolder*>(data);
    if (h->holder == nullptr) {
        return {};
    }
    // The life is asked first: `get` may only run while the object exists.
    void* const object = h->life == nullptr || h->life->alive() ? h->get(h->holder) : nullptr;
    return {h->record, object, h, h->tag.word};
}

// The object value at `index` whose object still exists; empty otherwise.
[[nodiscard]] inline HeldObject heldAt(lua_State* L, int index) {
    HeldObject h = storedAt(L, index);
    // Emptied field by field: a copy of the whole result on every bound call costs a stall.
    if (!h.alive()) {
        h.record = nullptr;
        h.holder = nullptr;
        h.flags = 0;
    }
    return h;
}

[[nodiscard]] inline bool derivesFrom(const ClassRecord* record, const ClassRecord* target) {
    for (; record != nullptr; record = record->base) {
        if (record == target) {
            return true;
        }
    }
    return false;
}

// Bound functions (the methods, statics, operators and accessors a Scope stores) are closures with
// three upvalues of their own: the key of the metatable they last handed to a value they made, that
// metatable, and the VM's table of tracked values (pushTracked), so that a function returning
// values of one class finds the metatable without a lookup. A function made another way has no
// such upvalues and always looks them up. The `extraUpvalues` values on top of the stack (popped)
// follow them.
void pushBoundFunction(lua_State* L, lua_CFunction f, const char* debugName, int extraUpvalues = 0);

// A native function `entry` whose every result is a compact value of `record`, `size` bytes long,
// may have a second form, `withMetatable`, that takes the value's metatable from upvalue 2 and its
// compact id from the record without testing either. pushBoundFunction makes a closure of `entry`
// as one of that form, its upvalues filled, when the class is bound in the VM and has a compact id
// for values of that size already; any other closure of `entry` runs the form that tests. Returns
// true, so that a static initialiser can call it.
bool registerKnownResult(lua_CFunction entry, lua_CFunction withMetatable, ClassRecord* record,
                         std::uint32_t size);
// The form of `f` that tests its upvalues: `entry` for a `withMetatable` form, `f` itself
// otherwise. A function run in another closure's frame (a getter run by a class's native read
// function) must be this form, since the upvalues it finds there are not its own.
[[nodiscard]] lua_CFunction testingForm(lua_CFunction f);

// The registry key of a class's metatable without "__gc" (`bare`) or its full one.
[[nodiscard]] inline void* metatableKey(const ClassRecord* record, bool bare) {
    return const_cast<char*>(reinterpret_cast<const char*>(record) + (bare ? 1 : 0));
}

[[nodiscard]] bool lookUpValueMetatable(lua_State* L, const ClassRecord* record, bool bare, bool inBoundCall);

// The metatable of a new value of `record` onto the stack: the one without "__gc" when `bare`.
// `inBoundCall` says that the running native function is a bound function making its result. False
// (and nothing pushed) when the class is not bound in this VM.
[[nodiscard]] inline bool pushValueMetatable(lua_State* L, const ClassRecord* record, bool bare,
                                             bool inBoundCall) {
    if (inBoundCall && lua_touserdata(L, lua_upvalueindex(1)) == metatableKey(record, bare)) {
        lua_pushvalue(L, lua_upvalueindex(2));
        return true;
    }
    return lookUpValueMetatable(L, record, bare, inBoundCall);
}

// A new userdata on top of the stack holding the compact pointer of `object` with class id `id`.
inline void newCompactPointer(lua_State* L, void* object, std::uint32_t id, bool isConst) {
    void* const data = lua_newuserdata(L, kCompactOffset + sizeof object);
    *static_cast<HolderTag*>(data) = HolderTag{kPointerMark, id | (isConst ? kConstTag : 0U)};
    std::memcpy(static_cast<char*>(data) + kCompactOffset, &object, sizeof object);
}

// Pushes a compact pointer of `object` (not null) shown as `record` (bound); false, with nothing
// pushed, when the class has no compact id to give.
[[nodiscard]] inline bool pushCompactPointer(lua_State* L, void* object, ClassRecord* record, bool isConst,
                                             bool inBoundCall) {
    const std::uint32_t id = compactId(record, 0);
    if (id == 0) {
        return false;
    }
    newCompactPointer(L, object, id, isConst);
    if (!pushValueMetatable(L, record, true, inBoundCall)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return true;
    }
    lua_setmetatable(L, -2);
    return true;
}

// Pushes a value of `object` (not null), a pointer to an object that carries `life` (not null),
// shown as `record`. A VM keeps one such value per object and view (const or not) for as long as
// scripts hold it, in a table with weak values: pushing the object again hands out that value, so a
// script that asks for the same object over and over costs no new value, no finaliser and no
// collection. With `destroy` (not null) the value owns the object from now on and destroys it so:
// the value that exists already takes it over.
void pushTracked(lua_State* L, void* object, ClassRecord* record, bool isConst, engine::LifeCell* life,
                 void (*destroy)(ObjectHolder*), bool inBoundCall);

// Pushes a value of `holder`, which `get` resolves to the object and `destroy` (may be null)
// destroys when the value is collected. A plain pointer's value with a `destroy` owns its object
// (it is the object's owner's, handed over). Pushes nil for a null holder. A record that is not
// bound in this VM cannot be shown: the holder is destroyed as the collector would have done, and
// nil is pushed; so it is when the VM raises for want of memory before the value exists. The value
// keeps `life` (may be null) for as long as it exists.
void pushObject(lua_State* L, void* holder, ClassRecord* record, void* (*get)(void*),
                void (*destroy)(ObjectHolder*), bool isConst, std::uint32_t kind,
                engine::LifeCell* life = nullptr, bool inBoundCall = false);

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
void* releaseObject(lua_State* L, int index);

[[nodiscard]] bool isExactly(lua_State* L, int index, const ClassRecord* record);
[[nodiscard]] bool isInstanceOf(lua_State* L, int index, const ClassRecord* record);
[[nodiscard]] bool isConstInstanceOf(lua_State* L, int index, const ClassRecord* record);
[[nodiscard]] bool isWrappedInstanceOf(lua_State* L, int index, const ClassRecord* record,
                                       std::uint32_t kind);

// The object of `h` as a pointer to `target`, which must be the holder's record or one of its bases.
[[nodiscard]] inline void* objectAs(const HeldObject& h, const ClassRecord* target) {
    void* p = h.object;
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
