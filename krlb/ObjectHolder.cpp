#include "krlb/ObjectHolder.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "krlb/CallObserver.h"
#include "krlb/Error.h"
#include "krlb/Ref.h"
#include "krlb/Registry.h"
#include "krlb/Stack.h"

namespace krlb::detail {

void* identityGet(void* holder) {
    return holder;
}

CompactClass g_compact_classes[kCompactClasses];

namespace {
std::atomic<std::uint32_t> g_next_compact_id{1};
}  // namespace

std::uint32_t assignCompactId(ClassRecord* record, std::uint32_t size) {
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    std::uint32_t id = record->compactId.load(std::memory_order_relaxed);
    if (id == 0) {
        if (g_next_compact_id.load(std::memory_order_relaxed) >= kCompactClasses) {
            return 0;
        }
        id = g_next_compact_id.fetch_add(1, std::memory_order_relaxed);
        g_compact_classes[id].record.store(record, std::memory_order_release);
        record->compactId.store(id, std::memory_order_release);
    }
    std::atomic<std::uint32_t>& known = g_compact_classes[id].size;
    if (size != 0 && known.load(std::memory_order_relaxed) == 0) {
        known.store(size, std::memory_order_relaxed);
    }
    return size == 0 || known.load(std::memory_order_relaxed) == size ? id : 0;
}

bool pushClassMetatable(lua_State* L, const ClassRecord* record) {
    lua_pushlightuserdata(L, const_cast<ClassRecord*>(record));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        return true;
    }
    lua_pop(L, 1);
    return false;
}

void storeClassMetatable(lua_State* L, const ClassRecord* record, int metatableIndex) {
    if (metatableIndex < 0 && metatableIndex > LUA_REGISTRYINDEX) {
        metatableIndex = lua_gettop(L) + metatableIndex + 1;
    }
    lua_pushlightuserdata(L, const_cast<ClassRecord*>(record));
    lua_pushvalue(L, metatableIndex);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

namespace {
// The registry key of the reference that holds a class's inline metatable: one byte into its
// record, an address no other record has. The reference's slot holds the table, or false until it
// is made.
void* inlineKey(const ClassRecord* record) {
    return metatableKey(record, true);
}

// The slot of the last classes asked for on this native thread, so that a value result costs no
// hash lookup. A VM is told apart as krlb::callObserver tells it apart.
struct KeptSlot {
    const ClassRecord* record = nullptr;
    lua_State* L = nullptr;
    lua_Alloc allocator = nullptr;
    void* allocatorData = nullptr;
    std::uint64_t epoch = 0;
    int ref = LUA_NOREF;
};
constexpr std::size_t kKeptSlots = 16;
thread_local KeptSlot t_kept_slots[kKeptSlots];

KeptSlot& keptSlot(const ClassRecord* record) {
    return t_kept_slots[(reinterpret_cast<std::uintptr_t>(record) >> 4U) % kKeptSlots];
}

// The slot's reference number, made on first use.
int inlineRef(lua_State* L, const ClassRecord* record) {
    lua_pushlightuserdata(L, inlineKey(record));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        const int ref = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return ref;
    }
    lua_pop(L, 1);
    lua_pushboolean(L, 0);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, inlineKey(record));
    lua_pushinteger(L, ref);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return ref;
}
}  // namespace

bool pushInlineMetatable(lua_State* L, const ClassRecord* record) {
    void* allocatorData = nullptr;
    const lua_Alloc allocator = lua_getallocf(L, &allocatorData);
    const std::uint64_t epoch = stateEpoch();
    KeptSlot& kept = keptSlot(record);
    if (kept.record == record && kept.L == L && kept.allocator == allocator &&
        kept.allocatorData == allocatorData && kept.epoch == epoch) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, kept.ref);
        if (lua_istable(L, -1)) {
            return true;
        }
        lua_pop(L, 1);
    }
    if (!isBoundIn(L, record)) {
        return false;
    }
    // The VM's record ends what is kept here when the VM closes.
    (void)stateLife(L);
    const int ref = inlineRef(L, record);
    kept = KeptSlot{record, L, allocator, allocatorData, epoch, ref};
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_istable(L, -1)) {
        return true;
    }
    lua_pop(L, 1);
    (void)pushClassMetatable(L, record);
    const int source = lua_gettop(L);
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, source) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && std::strcmp(lua_tostring(L, -2), "__gc") == 0) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, source);
    lua_pushvalue(L, -1);
    lua_rawseti(L, LUA_REGISTRYINDEX, ref);
    return true;
}

void copyToInlineMetatable(lua_State* L, const ClassRecord* record) {
    lua_pushlightuserdata(L, inlineKey(record));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(lua_tointeger(L, -1)));
        // The collector's entry stays out: these values have no finaliser to run.
        if (lua_istable(L, -1) && std::strcmp(lua_tostring(L, -4), "__gc") != 0) {
            lua_pushvalue(L, -4);
            lua_pushvalue(L, -4);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

namespace {
const char kTrackedValuesKey = 0;
// Beyond this many cells with an index (far more than memory holds objects) a value is made anew
// each time.
constexpr std::uint32_t kMaxTrackedIndex = (1U << 30U) - 1U;

void pushTrackedValues(lua_State* L) {
    pushKept(L, &kTrackedValuesKey, LUA_TTABLE, [L] {
        lua_newtable(L);
        lua_createtable(L, 0, 1);
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
    });
}
}  // namespace

namespace {
struct KnownResult {
    // Null when two functions claimed one address with different results.
    lua_CFunction withMetatable = nullptr;
    ClassRecord* record = nullptr;
    std::uint32_t size = 0;

    [[nodiscard]] bool operator==(const KnownResult&) const = default;
};

struct KnownResults {
    std::mutex mutex;
    std::unordered_map<lua_CFunction, KnownResult> entries;
    // withMetatable -> entry, for the functions that must run without their own upvalues.
    std::unordered_map<lua_CFunction, lua_CFunction> testing;
};

KnownResults& knownResults() {
    static KnownResults known;
    return known;
}

// The form of `f` whose metatable is upvalue 2, and its result's record; empty when `f` has none.
KnownResult findKnownResult(lua_CFunction f) {
    KnownResults& known = knownResults();
    const std::lock_guard<std::mutex> lock(known.mutex);
    const auto found = known.entries.find(f);
    return found != known.entries.end() ? found->second : KnownResult{};
}
}  // namespace

bool registerKnownResult(lua_CFunction entry, lua_CFunction withMetatable, ClassRecord* record,
                         std::uint32_t size) {
    KnownResults& known = knownResults();
    const std::lock_guard<std::mutex> lock(known.mutex);
    const KnownResult result{withMetatable, record, size};
    const auto [slot, added] = known.entries.try_emplace(entry, result);
    if (!added && !(slot->second == result)) {
        slot->second = KnownResult{};
    }
    known.testing.try_emplace(withMetatable, entry);
    return true;
}

lua_CFunction testingForm(lua_CFunction f) {
    KnownResults& known = knownResults();
    const std::lock_guard<std::mutex> lock(known.mutex);
    const auto found = known.testing.find(f);
    return found != known.testing.end() ? found->second : f;
}

void pushBoundFunction(lua_State* L, lua_CFunction f, const char* debugName, int extraUpvalues) {
    const KnownResult known = findKnownResult(f);
    if (known.withMetatable != nullptr && known.record->name != nullptr &&
        compactId(known.record, known.size) != 0 && pushInlineMetatable(L, known.record)) {
        lua_insert(L, -1 - extraUpvalues);
        lua_pushlightuserdata(L, metatableKey(known.record, true));
        lua_insert(L, -2 - extraUpvalues);
        f = known.withMetatable;
    } else {
        // False marks the empty slot: only a closure that has it is written to.
        lua_pushboolean(L, 0);
        lua_insert(L, -1 - extraUpvalues);
        lua_pushnil(L);
        lua_insert(L, -1 - extraUpvalues);
    }
    pushTrackedValues(L);
    lua_insert(L, -1 - extraUpvalues);
    lua_pushcclosure(L, f, 3 + extraUpvalues);
    if (debugName != nullptr) {
        nameFunction(L, -1, debugName);
    }
}

bool lookUpValueMetatable(lua_State* L, const ClassRecord* record, bool bare, bool inBoundCall) {
    if (!(bare ? pushInlineMetatable(L, record) : pushClassMetatable(L, record))) {
        return false;
    }
    if (inBoundCall && lua_type(L, lua_upvalueindex(1)) == LUA_TBOOLEAN) {
        lua_pushlightuserdata(L, metatableKey(record, bare));
        lua_replace(L, lua_upvalueindex(1));
        lua_pushvalue(L, -1);
        lua_replace(L, lua_upvalueindex(2));
    }
    return true;
}

bool isBoundIn(lua_State* L, const ClassRecord* record) {
    if (record == nullptr || record->name == nullptr || !pushClassMetatable(L, record)) {
        return false;
    }
    lua_pop(L, 1);
    return true;
}

void pushObject(lua_State* L, void* holder, ClassRecord* record, void* (*get)(void*),
                void (*destroy)(ObjectHolder*), bool isConst, std::uint32_t kind, engine::LifeCell* life,
                bool inBoundCall) {
    const bool owned = destroy != nullptr && get == &identityGet;
    const std::uint32_t flags = (owned ? kOwned : 0U) | (isConst ? kConst : 0U) | (kind << kKindShift);
    if (holder == nullptr) {
        lua_pushnil(L);
        return;
    }
    // Until the value holds it, the object is this function's: a memory error raised while the
    // metatable or the userdata is made (at the heap cap) unwinds through here and must free it.
    struct Orphan {
        ObjectHolder holder;
        ~Orphan() {
            if (holder.holder != nullptr && holder.destroy != nullptr) {
                holder.destroy(&holder);
            }
        }
    } orphan{ObjectHolder{{kHolderMark, flags}, holder, record, get, destroy, nullptr}};
    const bool bound = record != nullptr && record->name != nullptr;
    // A value that destroys nothing and carries no life needs no finaliser: the collector frees
    // it as it frees a plain userdata, which is what most non-owned pointers cost a hand-written
    // binding. A plain pointer among them needs nothing but its class's tag beside it.
    const bool finalised = destroy != nullptr || life != nullptr;
    if (bound && !finalised && get == &identityGet && kind == kPlainKind &&
        pushCompactPointer(L, holder, record, isConst, inBoundCall)) {
        return;
    }
    if (!bound || !pushValueMetatable(L, record, !finalised, inBoundCall)) {
        lua_pushnil(L);
        return;
    }
    auto* const h = static_cast<ObjectHolder*>(lua_newuserdata(L, sizeof(ObjectHolder)));
    *h = ObjectHolder{{kHolderMark, flags}, holder, record, get, destroy, life};
    orphan.holder.holder = nullptr;
    if (life != nullptr) {
        life->retain();
    }
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
}

void pushTracked(lua_State* L, void* object, ClassRecord* record, bool isConst, engine::LifeCell* life,
                 void (*destroy)(ObjectHolder*), bool inBoundCall) {
    if (inBoundCall && lua_istable(L, lua_upvalueindex(3))) {
        lua_pushvalue(L, lua_upvalueindex(3));
    } else {
        pushTrackedValues(L);
    }
    const int values = lua_gettop(L);
    // A life is one object's while anything holds it, and every value holds it: its index files the
    // object's value in the table's array part, and the rarer const view under its negation.
    const std::uint32_t index = life->index();
    if (index > kMaxTrackedIndex) {
        lua_pop(L, 1);
        pushObject(L, object, record, &identityGet, destroy, isConst, kPlainKind, life, inBoundCall);
        return;
    }
    const int key = isConst ? -static_cast<int>(index) : static_cast<int>(index);
    lua_rawgeti(L, values, key);
    // Shown as another class (a cast, a class bound since), or a value that went: a new value.
    const HeldObject held = storedAt(L, -1);
    if (held.alive() && held.record == record && held.holder != nullptr && held.holder->life == life &&
        held.holder->holder == object && held.holder->get == &identityGet &&
        (held.flags & ~kOwned) == (isConst ? kConst : 0U)) {
        if (destroy != nullptr) {
            held.holder->destroy = destroy;
            held.holder->tag.word |= kOwned;
        }
        lua_remove(L, values);
        return;
    }
    lua_pop(L, 1);
    pushObject(L, object, record, &identityGet, destroy, isConst, kPlainKind, life, inBoundCall);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        lua_pushvalue(L, -1);
        lua_rawseti(L, values, key);
    }
    lua_remove(L, values);
}

void* toObject(lua_State* L, int index) {
    return heldAt(L, index).object;
}

void* releaseObject(lua_State* L, int index) {
    const HeldObject h = heldAt(L, index);
    // An inline or compact value's storage belongs to its userdata: no one else can take it over.
    // A compact pointer owns nothing to give up.
    if (h.holder == nullptr) {
        return (h.flags & kOwned) != 0 ? nullptr : h.object;
    }
    if ((h.flags & kInline) != 0) {
        return nullptr;
    }
    h.holder->tag.word &= ~kOwned;
    return h.object;
}

}  // namespace krlb::detail

namespace krlb {

bool owns(lua_State* L, int index) {
    const detail::HeldObject h = detail::heldAt(L, index);
    return h.holder != nullptr && h.holder->get == &detail::identityGet && (h.flags & detail::kOwned) != 0 &&
           (h.flags & detail::kInline) == 0;
}

}  // namespace krlb

namespace krlb::detail {

bool isExactly(lua_State* L, int index, const ClassRecord* record) {
    return heldAt(L, index).record == record && record != nullptr;
}

bool isInstanceOf(lua_State* L, int index, const ClassRecord* record) {
    const HeldObject h = heldAt(L, index);
    return h.isObject() && !h.isConst() && derivesFrom(h.record, record);
}

bool isConstInstanceOf(lua_State* L, int index, const ClassRecord* record) {
    const HeldObject h = heldAt(L, index);
    return h.isObject() && derivesFrom(h.record, record);
}

bool isWrappedInstanceOf(lua_State* L, int index, const ClassRecord* record, std::uint32_t kind) {
    const HeldObject h = heldAt(L, index);
    return h.isObject() && h.kind() == kind && derivesFrom(h.record, record);
}

void keepAlive(lua_State* L, int ownerIndex) {
    if (ownerIndex < 0 && ownerIndex > LUA_REGISTRYINDEX) {
        ownerIndex = lua_gettop(L) + ownerIndex + 1;
    }
    if (lua_type(L, -1) != LUA_TUSERDATA) {
        return;
    }
    // Storage inside the owner goes with the owner. A compact owner has no life to hand on; a
    // compact pointer into an owner that has one is made a full value that can carry it.
    engine::LifeCell* const ownerLife = storedAt(L, ownerIndex).life();
    if (const HeldObject held = storedAt(L, -1);
        ownerLife != nullptr && held.alive() && held.holder == nullptr && (held.flags & kOwned) == 0) {
        lua_pop(L, 1);
        pushObject(L, held.object, held.record, &identityGet, nullptr, held.isConst(), kPlainKind, ownerLife);
        if (lua_type(L, -1) != LUA_TUSERDATA) {
            return;
        }
    }
    ObjectHolder* const member = fullHolderAt(L, -1);
    if (member != nullptr && member->life == nullptr && ownerLife != nullptr) {
        member->life = ownerLife;
        member->life->retain();
        // The life must be released when the value goes: a value pushed without a finaliser
        // takes its class's full metatable.
        if (pushClassMetatable(L, member->record)) {
            lua_setmetatable(L, -2);
        }
    }
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, ownerIndex);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, -2);
}

std::string typeName(lua_State* L, int index) {
    const HeldObject h = storedAt(L, index);
    if (h.isObject() && h.record->name != nullptr && h.record->name[0] != '\0') {
        std::string name = h.record->name;
        if (!h.alive()) {
            return "destroyed " + name;
        }
        if (h.isConst()) {
            return "const " + name;
        }
        if (h.kind() == kPlainKind) {
            return name;
        }
        return "unknown_wrapped_ptr<" + name + ">";
    }
    return lua_typename(L, lua_type(L, index));
}

}  // namespace krlb::detail
