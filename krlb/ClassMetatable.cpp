#include "krlb/ClassMetatable.h"

#include <cstring>
#include <string>

#include "krlb/Error.h"
#include "krlb/ObjectHolder.h"

namespace krlb::detail {

namespace {

const char kAccessorFactoryKey = 0;

int absoluteIndex(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}
const char kEqualityKey = 0;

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

int noWrite(lua_State* L) {
    raise(L, "attempted to modify non-writable property '" + keyText(L, 1) + "." + keyText(L, 2) + "'");
}

int classTableNewindex(lua_State* L) {
    raise(L, "attempted to modify non-writable property '" + keyText(L, 2) + "'");
}

// A value whose object's life has ended destroys nothing: whatever owns the object has deleted it.
// A weak reference is always handed to its `destroy`, which frees the reference itself and knows
// whether its object is still there. Compact values have no finaliser.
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
// life); a weak reference whose object is gone equals no other value.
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
    lua_pushlightuserdata(L, const_cast<char*>(&kAccessorFactoryKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) {
        return;
    }
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, kAccessorFactory, sizeof kAccessorFactory - 1, "=ClassMetatable") != 0) {
        lua_error(L);  // a fixed chunk: only a VM out of memory gets here
    }
    lua_pushlightuserdata(L, const_cast<char*>(&kAccessorFactoryKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// One equality function per VM: the VM calls "__eq" only when both operands share it.
void pushEquality(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kEqualityKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) {
        return;
    }
    lua_pop(L, 1);
    pushFunction(L, &eq, "ClassMetatable::eq");
    lua_pushlightuserdata(L, const_cast<char*>(&kEqualityKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void setFunction(lua_State* L, const char* field, lua_CFunction f, const char* debugName) {
    pushFunction(L, f, debugName);
    lua_setfield(L, -2, field);
}

// The entries of a class metatable that scripts never reach through a value.
bool isHiddenEntry(lua_State* L, int keyIndex) {
    if (lua_type(L, keyIndex) != LUA_TSTRING) {
        return false;
    }
    const char* const key = lua_tostring(L, keyIndex);
    return std::strcmp(key, "__gc") == 0 || std::strcmp(key, "__accessors") == 0 ||
           std::strcmp(key, "__modifiers") == 0;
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
    const int missing = lua_gettop(L);
    lua_pushvalue(L, missing - 2);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, missing - 1);
    lua_setfield(L, mt, "__newindex");

    // The class's entry in the registry: its method table (with the index function under
    // "__index", which is what scripts read there) and its index function.
    lua_pushvalue(L, mt);
    lua_createtable(L, 0, 2);
    lua_newtable(L);  // methods
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, missing);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, missing - 2);
    lua_setfield(L, -2, "__index");
    lua_setfield(L, -2, "methods");
    lua_pushvalue(L, missing - 2);
    lua_setfield(L, -2, "lookup");
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_settop(L, modifiers);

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
    lua_getfield(L, entry, "methods");
    lua_getfield(L, entry, "lookup");
    const int methods = entry + 1;
    const int lookup = entry + 2;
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
    // An "__index" bound in place of the class's own stays.
    lua_getfield(L, mt, "__index");
    const bool own = lua_rawequal(L, -1, methods) != 0 || lua_rawequal(L, -1, lookup) != 0;
    lua_pop(L, 1);
    if (own) {
        lua_getfield(L, mt, "__accessors");
        lua_pushnil(L);
        const bool getters = lua_istable(L, -2) && lua_next(L, -2) != 0;
        lua_settop(L, lookup);
        lua_pushstring(L, "__index");
        lua_pushvalue(L, getters ? lookup : methods);
        if (record != nullptr) {
            copyToInlineMetatable(L, record);
        }
        lua_rawset(L, mt);
    }
    lua_settop(L, entry - 1);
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
