#include "krlb/ClassMetatable.h"

#include <cstring>
#include <string>

#include "krlb/Error.h"
#include "krlb/ObjectHolder.h"
#include "krlb/Registry.h"

namespace krlb::detail {

namespace {

const char kAccessorFactoryKey = 0;

int absoluteIndex(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}
const char kEqualityKey = 0;
const char kInterpretedReadsKey = 0;
const char kClassListKey = 0;

// Upvalues of the native index function after the three every bound function has
// (pushBoundFunction): the class's method table, its getter table, the class name, the getter it
// last ran by the long way and its read cache.
constexpr int kIndexMethods = 4;
constexpr int kIndexAccessors = 5;
constexpr int kIndexName = 6;
constexpr int kIndexRunning = 7;
constexpr int kIndexCache = 8;

// The native getters of a class whose keys are strings that the method table does not have, so
// that a read of one needs neither table: a string key is found by its address (what
// lua_topointer gives for a string), which is that string's alone while the getter table holds it
// as a key. Rebuilt whenever the class changes; an entry leaves as soon as the method table gains
// its key.
struct ReadCache {
    struct Entry {
        const void* key;
        lua_CFunction getter;
    };
    const void* running;  // the key of the getter last run from here, or null
    int count;
    // The entries follow the header in the same userdata.
    [[nodiscard]] Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
};

// Getters, setters and the error functions are tail calls, so that their errors show the position
// of the script code that read or wrote the field.
// Steps of the field read: a raw entry of the class metatable (methods, operators, the standard
// entries; the collector's entry and the property tables stay hidden, so that scripts cannot
// destroy an object or rewrite a class), then a getter, then the non-readable error. Writes go
// only through setters.
const char kAccessorFactory[] = R"(local mt, acc, mod, name, noread, nowrite = ...
local function index(o, k)
    local v = mt[k]
    if v ~= nil and k ~= "__gc" and k ~= "__accessors" and k ~= "__modifiers" then
        return v
    end
    local g = acc[k]
    if g ~= nil then
        return g(o)
    end
    return noread(name, k)
end
local function newindex(o, k, v)
    local s = mod[k]
    if s ~= nil then
        return s(o, v)
    end
    return nowrite(name, k)
end
local function missing(_, k)
    return noread(name, k)
end
return index, newindex, missing
)";

int noRead(lua_State* L) {
    raise(L, "attempted to access non-readable property '" + keyText(L, 1) + "." + keyText(L, 2) + "'");
}

// The entries of a class metatable that scripts never reach through a value.
bool isHiddenKey(const char* key) {
    return key[0] == '_' && key[1] == '_' &&
           (std::strcmp(key, "__gc") == 0 || std::strcmp(key, "__accessors") == 0 ||
            std::strcmp(key, "__modifiers") == 0);
}

// The native field read, with the same steps as the script one: a raw entry of the method table,
// then a getter, then the non-readable error. A native getter runs in this frame, so that a read
// costs one call and the getter's errors show the position of the script code that read the
// field: it finds its object at 1 and the upvalues every bound function has, as when it is called
// itself, and the getter is kept so that errors name it. Those upvalues are this function's, not
// the getter's: a getter made with its result's metatable at hand runs in the form that looks the
// metatable up (testingForm), which the read cache holds already.
int nativeIndex(lua_State* L) {
    auto* const cache = static_cast<ReadCache*>(lua_touserdata(L, lua_upvalueindex(kIndexCache)));
    if (cache != nullptr && lua_type(L, 2) == LUA_TSTRING) {
        const void* const key = lua_topointer(L, 2);
        for (int i = 0; i < cache->count; ++i) {
            if (cache->entries()[i].key == key) {
                cache->running = key;
                lua_settop(L, 1);
                return cache->entries()[i].getter(L);
            }
        }
    }
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(kIndexMethods));
    if (!lua_isnil(L, -1)) {
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(kIndexAccessors));
    if (lua_isnil(L, -1)) {
        raise(L, "attempted to access non-readable property '" + keyText(L, lua_upvalueindex(kIndexName)) +
                     "." + keyText(L, 2) + "'");
    }
    const lua_CFunction getter = testingForm(lua_tocfunction(L, -1));
    if (getter == nullptr) {
        lua_replace(L, 2);
        lua_settop(L, 2);
        lua_insert(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    if (cache != nullptr) {
        cache->running = nullptr;
    }
    lua_replace(L, lua_upvalueindex(kIndexRunning));
    lua_settop(L, 1);
    return getter(L);
}

int noWrite(lua_State* L) {
    raise(L, "attempted to modify non-writable property '" + keyText(L, 1) + "." + keyText(L, 2) + "'");
}

int classTableNewindex(lua_State* L) {
    raise(L, "attempted to modify non-writable property '" + keyText(L, 2) + "'");
}

// A value whose object's life has ended destroys nothing: whatever owns the object has deleted it.
// A holder without a life (a shared pointer's copy) is always handed to its `destroy`. Compact
// values have no finaliser.
int gc(lua_State* L) {
    ObjectHolder* const h = fullHolderAt(L, 1);
    if (h != nullptr) {
        if (h->destroy != nullptr && (h->life == nullptr || h->life->alive())) {
            h->destroy(h);
        }
        if (h->life != nullptr) {
            h->life->release();
            h->life = nullptr;
        }
        h->holder = nullptr;
    }
    return 0;
}

// Two values are equal when they show one native object. Values of related classes are compared
// as their closest common class, so an object seen through a base class equals itself seen
// through its own. Once an object is gone its values equal only each other (values that share its
// life).
int eq(lua_State* L) {
    const HeldObject a = storedAt(L, 1);
    if (!a.isObject()) {
        argumentError(L, 1, "object");
    }
    const HeldObject b = storedAt(L, 2);
    if (!b.isObject()) {
        argumentError(L, 2, a.record->name != nullptr ? a.record->name : "object");
    }
    if (!a.alive() || !b.alive()) {
        lua_pushboolean(L, a.life() != nullptr && a.life() == b.life() ? 1 : 0);
        return 1;
    }
    const ClassRecord* common = a.record;
    while (common != nullptr && !derivesFrom(b.record, common)) {
        common = common->base;
    }
    const bool same = common != nullptr ? objectAs(a, common) == objectAs(b, common) : a.object == b.object;
    lua_pushboolean(L, same ? 1 : 0);
    return 1;
}

HeldObject self(lua_State* L) {
    const HeldObject h = storedAt(L, 1);
    if (!h.isObject()) {
        argumentError(L, 1, "object");
    }
    return h;
}

int isConst(lua_State* L) {
    lua_pushboolean(L, self(L).isConst() ? 1 : 0);
    return 1;
}

// Compact values are owned by their userdata, as values inside a full holder are.
int isOwned(lua_State* L) {
    const HeldObject h = self(L);
    const bool plain = h.holder == nullptr || h.holder->get == &identityGet;
    lua_pushboolean(L, plain && (h.flags & kOwned) != 0 ? 1 : 0);
    return 1;
}

int isWrapped(lua_State* L) {
    lua_pushboolean(L, self(L).kind() != kPlainKind ? 1 : 0);
    return 1;
}

// Whether the object is gone: the one question a value of a destroyed object still answers.
int isDestroyed(lua_State* L) {
    lua_pushboolean(L, self(L).alive() ? 0 : 1);
    return 1;
}

void pushAccessorFactory(lua_State* L) {
    pushKept(L, &kAccessorFactoryKey, LUA_TFUNCTION, [L] {
        if (luaL_loadbuffer(L, kAccessorFactory, sizeof kAccessorFactory - 1, "=ClassMetatable") != 0) {
            lua_error(L);  // a fixed chunk: only a VM out of memory gets here
        }
    });
}

// One equality function per VM: the VM calls "__eq" only when both operands share it.
void pushEquality(lua_State* L) {
    pushKept(L, &kEqualityKey, LUA_TFUNCTION, [L] { pushFunction(L, &eq, "ClassMetatable::eq"); });
}

void setFunction(lua_State* L, const char* field, lua_CFunction f, const char* debugName) {
    pushFunction(L, f, debugName);
    lua_setfield(L, -2, field);
}

bool isHiddenEntry(lua_State* L, int keyIndex) {
    return lua_type(L, keyIndex) == LUA_TSTRING && isHiddenKey(lua_tostring(L, keyIndex));
}

bool pushMethodTable(lua_State* L, int mt) {
    lua_pushvalue(L, mt);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, "methods");
    lua_remove(L, -2);
    return true;
}

void pushClassList(lua_State* L) {
    pushKept(L, &kClassListKey, LUA_TTABLE, [L] { lua_newtable(L); });
}

bool interpretedReads(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kInterpretedReadsKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool interpreted = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return interpreted;
}

// Fills the read cache of the native index function of the class metatable at `mt`, whose
// registry entry is at `entry`.
void rebuildReadCache(lua_State* L, int mt, int entry) {
    lua_getfield(L, entry, "native");
    const int index = lua_gettop(L);
    lua_getfield(L, mt, "__accessors");
    if (lua_tocfunction(L, index) != &nativeIndex || !lua_istable(L, -1)) {
        lua_settop(L, index - 1);
        return;
    }
    const int accessors = index + 1;
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, accessors) != 0) {
        ++count;
        lua_pop(L, 1);
    }
    auto* const cache = static_cast<ReadCache*>(
        lua_newuserdata(L, sizeof(ReadCache) + (sizeof(ReadCache::Entry) * static_cast<std::size_t>(count))));
    cache->running = nullptr;
    cache->count = 0;
    lua_pushnil(L);
    while (lua_next(L, accessors) != 0) {
        const lua_CFunction getter = testingForm(lua_tocfunction(L, -1));
        lua_pop(L, 1);
        if (getter == nullptr || lua_type(L, -1) != LUA_TSTRING) {
            continue;
        }
        lua_pushvalue(L, -1);
        lua_rawget(L, mt);
        const bool shadowed = !lua_isnil(L, -1) && !isHiddenEntry(L, -2);
        lua_pop(L, 1);
        if (!shadowed) {
            cache->entries()[cache->count++] = {lua_topointer(L, -1), getter};
        }
    }
    (void)lua_setupvalue(L, index, kIndexCache);
    lua_settop(L, index - 1);
}

// The class metatable at `mt` is about to get the string key at `key`: a getter of that key
// leaves the read cache.
void shadowInReadCache(lua_State* L, int mt, int key) {
    if (lua_type(L, key) != LUA_TSTRING) {
        return;
    }
    lua_pushvalue(L, mt);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "native");
    if (lua_tocfunction(L, -1) == &nativeIndex && lua_getupvalue(L, -1, kIndexCache) != nullptr) {
        auto* const cache = static_cast<ReadCache*>(lua_touserdata(L, -1));
        const void* const text = lua_topointer(L, key);
        for (int i = 0; cache != nullptr && i < cache->count; ++i) {
            if (cache->entries()[i].key == text) {
                cache->entries()[i] = cache->entries()[--cache->count];
                break;
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
}

}  // namespace

bool pushNewClassMetatable(lua_State* L, const char* name) {
    if (luaL_newmetatable(L, name) == 0) {
        lua_pop(L, 1);
        return false;
    }
    const int mt = lua_gettop(L);
    lua_newtable(L);  // accessors
    lua_newtable(L);  // modifiers
    const int accessors = mt + 1;
    const int modifiers = mt + 2;

    lua_newtable(L);
    const int methods = mt + 3;
    pushAccessorFactory(L);
    lua_pushvalue(L, mt);
    lua_pushvalue(L, accessors);
    lua_pushvalue(L, modifiers);
    lua_pushstring(L, name);
    pushFunction(L, &noRead, "ClassMetatable::index");
    pushFunction(L, &noWrite, "ClassMetatable::newindex");
    lua_call(L, 6, 3);
    nameFunction(L, -3, "ClassMetatable::index");
    nameFunction(L, -2, "ClassMetatable::newindex");
    nameFunction(L, -1, "ClassMetatable::index");
    const int lookup = methods + 1;
    const int missing = methods + 3;
    lua_pushvalue(L, methods);
    lua_pushvalue(L, accessors);
    lua_pushstring(L, name);
    lua_pushnil(L);
    lua_pushnil(L);
    pushBoundFunction(L, &nativeIndex, "ClassMetatable::index", 5);
    const int native = missing + 1;
    lua_pushvalue(L, lookup);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, lookup + 1);
    lua_setfield(L, mt, "__newindex");

    // The class's entry in the registry: its method table (with the script index function under
    // "__index", which is what scripts read there) and both index functions.
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, missing);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, methods);
    lua_pushvalue(L, lookup);
    lua_setfield(L, methods, "__index");
    lua_pushvalue(L, mt);
    lua_createtable(L, 0, 4);
    lua_pushvalue(L, methods);
    lua_setfield(L, -2, "methods");
    lua_pushvalue(L, lookup);
    lua_setfield(L, -2, "lookup");
    lua_pushvalue(L, native);
    lua_setfield(L, -2, "native");
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_settop(L, modifiers);

    // Every class of the VM, for a change of its read functions.
    pushClassList(L);
    lua_pushvalue(L, mt);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);

    lua_pushboolean(L, 0);
    lua_setfield(L, mt, "__metatable");
    lua_pushvalue(L, mt);
    setFunction(L, "__gc", &gc, "ClassMetatable::gc");
    pushEquality(L);
    lua_setfield(L, -2, "__eq");
    setFunction(L, "_isConst", &isConst, "ClassMetatable::isConst");
    setFunction(L, "_isOwned", &isOwned, "ClassMetatable::isOwned");
    setFunction(L, "_isWrapped", &isWrapped, "ClassMetatable::isWrapped");
    setFunction(L, "_isDestroyed", &isDestroyed, "ClassMetatable::isDestroyed");
    lua_pop(L, 1);
    lua_pushvalue(L, accessors);
    lua_setfield(L, mt, "__accessors");
    lua_pushvalue(L, modifiers);
    lua_setfield(L, mt, "__modifiers");
    lua_settop(L, mt);
    refreshClassIndex(L, mt, nullptr);
    return true;
}

void copyToMethodTable(lua_State* L, int mt) {
    mt = absoluteIndex(L, mt);
    shadowInReadCache(L, mt, lua_gettop(L) - 1);
    if (isHiddenEntry(L, -2) || !pushMethodTable(L, mt)) {
        return;
    }
    lua_pushvalue(L, -3);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void refreshClassIndex(lua_State* L, int mt, const ClassRecord* record) {
    mt = absoluteIndex(L, mt);
    lua_pushvalue(L, mt);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const int entry = lua_gettop(L);
    if (record != nullptr) {
        lua_pushlightuserdata(L, const_cast<ClassRecord*>(record));
        lua_setfield(L, entry, "record");
    }
    lua_getfield(L, entry, "methods");
    lua_getfield(L, entry, "lookup");
    lua_getfield(L, entry, "native");
    const int methods = entry + 1;
    const int lookup = entry + 2;
    const int native = entry + 3;
    lua_pushnil(L);
    while (lua_next(L, mt) != 0) {
        // "__index" in the method table is the index function, or what replaced it.
        if (isHiddenEntry(L, -2) ||
            (lua_type(L, -2) == LUA_TSTRING && std::strcmp(lua_tostring(L, -2), "__index") == 0)) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, methods);
    }
    rebuildReadCache(L, mt, entry);
    // An "__index" bound in place of the class's own stays.
    lua_getfield(L, mt, "__index");
    const bool own = lua_rawequal(L, -1, methods) != 0 || lua_rawequal(L, -1, lookup) != 0 ||
                     lua_rawequal(L, -1, native) != 0;
    lua_pop(L, 1);
    if (own) {
        lua_getfield(L, mt, "__accessors");
        lua_pushnil(L);
        const bool getters = lua_istable(L, -2) && lua_next(L, -2) != 0;
        lua_settop(L, native);
        lua_pushstring(L, "__index");
        lua_pushvalue(L, !getters ? methods : interpretedReads(L) ? native : lookup);
        if (record != nullptr) {
            copyToInlineMetatable(L, record);
        }
        lua_rawset(L, mt);
    }
    lua_settop(L, entry - 1);
}

void setInterpretedReads(lua_State* L, bool interpreted) {
    lua_pushlightuserdata(L, const_cast<char*>(&kInterpretedReadsKey));
    lua_pushboolean(L, interpreted ? 1 : 0);
    lua_rawset(L, LUA_REGISTRYINDEX);
    pushClassList(L);
    const int classes = lua_gettop(L);
    const int count = static_cast<int>(lua_objlen(L, classes));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, classes, i);
        lua_pushvalue(L, -1);
        lua_rawget(L, LUA_REGISTRYINDEX);
        const ClassRecord* record = nullptr;
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "record");
            record = static_cast<const ClassRecord*>(lua_touserdata(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        refreshClassIndex(L, -1, record);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

bool pushRunningGetter(lua_State* L, int index) {
    index = absoluteIndex(L, index);
    if (lua_tocfunction(L, index) != &nativeIndex || lua_getupvalue(L, index, kIndexCache) == nullptr) {
        return false;
    }
    const auto* const cache = static_cast<const ReadCache*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (cache == nullptr || cache->running == nullptr) {
        return lua_getupvalue(L, index, kIndexRunning) != nullptr;
    }
    (void)lua_getupvalue(L, index, kIndexAccessors);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_topointer(L, -2) == cache->running) {
            lua_replace(L, -3);
            lua_pop(L, 1);
            return true;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushnil(L);
    return true;
}

void pushNewClassTable(lua_State* L, const char* name) {
    const std::string tableName = std::string("class_") + name;
    luaL_newmetatable(L, tableName.c_str());
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    setFunction(L, "__newindex", &classTableNewindex, "ClassTable::newindex");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
}

}  // namespace krlb::detail
