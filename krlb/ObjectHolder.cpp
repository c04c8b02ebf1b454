#include "krlb/ObjectHolder.h"

#include <cstdint>
#include <cstring>

#include "krlb/CallObserver.h"
#include "krlb/Ref.h"

namespace krlb::detail {

void* identityGet(void* holder) {
    return holder;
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
    return const_cast<char*>(reinterpret_cast<const char*>(record) + 1);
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

bool isBoundIn(lua_State* L, const ClassRecord* record) {
    if (record == nullptr || record->name == nullptr || !pushClassMetatable(L, record)) {
        return false;
    }
    lua_pop(L, 1);
    return true;
}

void pushObject(lua_State* L, void* holder, ClassRecord* record, void* (*get)(void*),
                void (*destroy)(ObjectHolder*), bool owned, bool isConst, std::uint32_t kind,
                engine::LifeCell* life) {
    const std::uint32_t flags = (owned ? kOwned : 0U) | (isConst ? kConst : 0U) | (kind << kKindShift);
    if (holder == nullptr) {
        lua_pushnil(L);
        return;
    }
    // A value that destroys nothing and carries no life needs no finaliser: the collector frees
    // it as it frees a plain userdata, which is what most non-owned pointers cost a hand-written
    // binding.
    const bool finalised = destroy != nullptr || life != nullptr;
    if (record == nullptr || record->name == nullptr ||
        !(finalised ? pushClassMetatable(L, record) : pushInlineMetatable(L, record))) {
        ObjectHolder orphan{holder, record, get, destroy, flags, kHolderMark, nullptr};
        if (destroy != nullptr) {
            destroy(&orphan);
        }
        lua_pushnil(L);
        return;
    }
    auto* const h = static_cast<ObjectHolder*>(lua_newuserdata(L, sizeof(ObjectHolder)));
    *h = ObjectHolder{holder, record, get, destroy, flags, kHolderMark, life};
    if (life != nullptr) {
        life->retain();
    }
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
}

void* toObject(lua_State* L, int index) {
    const ObjectHolder* const h = holderAt(L, index);
    return h == nullptr ? nullptr : h->get(h->holder);
}

void* toHolder(lua_State* L, int index) {
    const ObjectHolder* const h = holderAt(L, index);
    return h == nullptr ? nullptr : h->holder;
}

void* releaseObject(lua_State* L, int index) {
    ObjectHolder* const h = holderAt(L, index);
    // An inline value's storage belongs to its userdata: no one else can take it over.
    if (h == nullptr || (h->flags & kInline) != 0) {
        return nullptr;
    }
    h->flags &= ~kOwned;
    return h->get(h->holder);
}

bool isExactly(lua_State* L, int index, const ClassRecord* record) {
    const ObjectHolder* const h = holderAt(L, index);
    return h != nullptr && h->record == record;
}

bool isInstanceOf(lua_State* L, int index, const ClassRecord* record) {
    const ObjectHolder* const h = holderAt(L, index);
    return h != nullptr && (h->flags & kConst) == 0 && derivesFrom(h->record, record);
}

bool isConstInstanceOf(lua_State* L, int index, const ClassRecord* record) {
    const ObjectHolder* const h = holderAt(L, index);
    return h != nullptr && derivesFrom(h->record, record);
}

bool isWrappedInstanceOf(lua_State* L, int index, const ClassRecord* record, std::uint32_t kind) {
    const ObjectHolder* const h = holderAt(L, index);
    return h != nullptr && wrapperKind(*h) == kind && derivesFrom(h->record, record);
}

void keepAlive(lua_State* L, int ownerIndex) {
    if (ownerIndex < 0 && ownerIndex > LUA_REGISTRYINDEX) {
        ownerIndex = lua_gettop(L) + ownerIndex + 1;
    }
    if (lua_type(L, -1) != LUA_TUSERDATA) {
        return;
    }
    // Storage inside the owner goes with the owner.
    ObjectHolder* const member = storedHolderAt(L, -1);
    const ObjectHolder* const owner = storedHolderAt(L, ownerIndex);
    if (member != nullptr && member->life == nullptr && owner != nullptr && owner->life != nullptr) {
        member->life = owner->life;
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
    const ObjectHolder* const h = storedHolderAt(L, index);
    if (h != nullptr && h->record != nullptr && h->record->name != nullptr && h->record->name[0] != '\0') {
        std::string name = h->record->name;
        if (!isAlive(*h)) {
            return "destroyed " + name;
        }
        if ((h->flags & kConst) != 0) {
            return "const " + name;
        }
        if (wrapperKind(*h) == kPlainKind) {
            return name;
        }
        return "unknown_wrapped_ptr<" + name + ">";
    }
    return lua_typename(L, lua_type(L, index));
}

}  // namespace krlb::detail
