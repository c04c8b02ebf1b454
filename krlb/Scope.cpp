/*
 * Puts C functions and constants into script tables with raw writes. For a class, defineClass
 * comes first: it prepares the metatable and the class table, copies down what the base holds and
 * leaves a proxy table in the parent. The scope it returns keeps the proxy and the record, and
 * later member calls use the record to find the other two tables again. Methods, constructors and
 * accessors pass checkOwner before anything is written.
 */
#include "krlb/Scope.h"

#include <set>
#include <string>

#include "krlb/ClassMetatable.h"
#include "krlb/Error.h"
#include "krlb/ObjectHolder.h"

namespace krlb {

namespace {

// Class names live as long as the records that point at them.
const char* internName(const char* name) {
    // Set nodes never move, so the returned pointer stays valid as more names come in, and a
    // repeated name gives the same pointer back.
    static std::set<std::string> names;
    return names.insert(name).first->c_str();
}

void report(const std::string& text) {
    bindingErrorCallback(text.c_str());
}

const char* orUnknown(const char* name) {
    return name != nullptr ? name : "<unknown class>";
}

}  // namespace

namespace detail {

// The result points into the static string, so the text lasts only until the next call; use or
// copy it before then.
const char* bindMismatchMessage(const char* owner, const char* member, const ClassRecord* scope) {
    static std::string message;
    message = "error: attempted to bind '";
    message += owner != nullptr ? owner : "<unknown class>";
    message += "::";
    message += member != nullptr ? member : "<unknown member>";
    if (scope != nullptr) {
        message += "' to 'class ";
        message += orUnknown(scope->name);
        message += "'!";
    } else {
        message += "' to a table!";
    }
    return message.c_str();
}

void inheritFunctions(lua_State* L, int source, int target) {
    // The pushes below would shift relative indices, so both are made absolute first: with 10
    // values on the stack, -2 becomes 9. Pseudo-indices are left alone.
    if (source < 0 && source > LUA_REGISTRYINDEX) {
        source = lua_gettop(L) + source + 1;
    }
    if (target < 0 && target > LUA_REGISTRYINDEX) {
        target = lua_gettop(L) + target + 1;
    }
    lua_pushnil(L);
    while (lua_next(L, source) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
            lua_pushvalue(L, -2);
            lua_rawget(L, target);
            // An entry the target already holds wins, so the copy fills gaps and replaces nothing.
            const bool free = lua_isnil(L, -1);
            lua_pop(L, 1);
            if (free) {
                lua_pushvalue(L, -2);
                lua_pushvalue(L, -2);
                lua_rawset(L, target);
            }
        }
        lua_pop(L, 1);
    }
}

}  // namespace detail

Scope::Scope(const Ref& table) : m_table(table) {}

Scope::Scope(const Ref& table, detail::ClassRecord* record) : m_table(table), m_record(record) {}

Scope::Scope(const Scope& parent, const char* name) {
    lua_State* const L = parent.state();
    // The scope then stays empty: its state() is null and later binding calls return without
    // effect.
    if (L == nullptr || name == nullptr) {
        return;
    }
    // Raw, as the table is written below: a script's metatable on the parent (a strict-globals
    // __index that raises, say) has no say in where bindings go.
    parent.m_table.push(L);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, name);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    m_table = Ref::fromStack(L, -1);
    lua_pop(L, 2);
}

Scope Scope::defineClass(const Scope& parent, const char* name, detail::ClassRecord* record,
                         detail::ClassRecord* base) {
    lua_State* const L = parent.state();
    if (L == nullptr || record == nullptr) {
        return parent;
    }
    anchorMainState(L);
    // Failures past this point return this scope, not the parent. It has no record, so methods
    // bound on it are rejected while plain functions land in the global table.
    Scope fallback(globals(L));
    // A record keeps its name and base for good; in a VM that has not seen the class yet it is
    // bound again under them.
    if (record->name != nullptr && !detail::isBoundIn(L, record)) {
        base = record->base;
    }
    const char* const className = record->name != nullptr ? record->name : name;

    if (base != nullptr && !detail::isBoundIn(L, base)) {
        report(std::string("error: attempted to bind subclass '") + orUnknown(className) +
               "' before its base class was bound!");
        return fallback;
    }
    // Binding a class again in the same parent reopens it: the existing proxy is wrapped and no
    // table is rebuilt. The lookup uses the record's name, whatever name was passed.
    if (record->name != nullptr && detail::isBoundIn(L, record)) {
        parent.m_table.push(L);
        lua_pushstring(L, record->name);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            Scope reopened(Ref::fromStack(L, -1), record);
            lua_pop(L, 2);
            return reopened;
        }
        lua_pop(L, 2);
        report(std::string("error: class '") + record->name +
               "' was already bound, but not in this binding context!");
        return fallback;
    }
    if (className == nullptr) {
        report("error: no name specified for class being bound for the first time!");
        return fallback;
    }

    const int top = lua_gettop(L);
    if (!detail::pushNewClassMetatable(L, className)) {
        // Another native type already took this name in this VM.
        report(std::string("error: class '") + className +
               "' was already bound, but not in this binding context!");
        return fallback;
    }
    // Written only once the metatable's name has been claimed, so a refused first attempt leaves
    // the record unnamed. The name is interned because the caller's string may be short-lived.
    if (record->name == nullptr) {
        record->name = internName(className);
        record->base = base;
    }
    const int mt = lua_gettop(L);
    detail::storeClassMetatable(L, record, mt);
    if (base != nullptr) {
        (void)detail::pushClassMetatable(L, base);  // bound: checked above
        const int baseMt = lua_gettop(L);
        // Copying happens before the class has methods of its own. A later store overwrites, so
        // with f and g inherited, binding f replaces f and keeps g.
        detail::inheritFunctions(L, baseMt, mt);
        // Accessors sit in nested tables, which the copy above passes over because it takes only
        // functions.
        for (const char* field : {"__accessors", "__modifiers"}) {
            lua_getfield(L, baseMt, field);
            lua_getfield(L, mt, field);
            if (lua_istable(L, -2) && lua_istable(L, -1)) {
                detail::inheritFunctions(L, -2, -1);
            }
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
    }

    detail::refreshClassIndex(L, mt, record);

    detail::pushNewClassTable(L, className);
    const int classTable = lua_gettop(L);
    if (base != nullptr) {
        luaL_getmetatable(L, (std::string("class_") + base->name).c_str());
        if (lua_istable(L, -1)) {
            detail::inheritFunctions(L, -1, classTable);
        }
        lua_pop(L, 1);
    }

    // The proxy itself starts empty and has the class table as its metatable, so calling the proxy
    // reaches the __call that constructor stores there.
    lua_newtable(L);
    lua_pushvalue(L, classTable);
    lua_setmetatable(L, -2);
    parent.m_table.push(L);
    lua_pushstring(L, className);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    Scope scope(Ref::fromStack(L, -1), record);
    lua_settop(L, top);
    return scope;
}

bool Scope::checkOwner(const detail::ClassRecord* owner, const char* member) const {
    // Records are compared by address, so a base class's record is refused too, and a null owner
    // never matches, even on a namespace scope.
    if (m_record != nullptr && owner == m_record) {
        return true;
    }
    bindingErrorCallback(
        detail::bindMismatchMessage(owner != nullptr ? owner->name : nullptr, member, m_record));
    return false;
}

// A nil stands in when the class metatable is not found, so callers have one value to test and
// pop.
void Scope::pushClassMetatable() const {
    if (!detail::pushClassMetatable(state(), m_record)) {
        lua_pushnil(state());
    }
}

void Scope::pushClassTable() const {
    luaL_getmetatable(state(), (std::string("class_") + m_record->name).c_str());
}

void Scope::store(const char* name, lua_CFunction f, const char* debugName, bool classTable) const {
    lua_State* const L = state();
    if (m_record == nullptr) {
        m_table.push(L);
    } else if (classTable) {
        pushClassTable();
    } else {
        pushClassMetatable();
    }
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushstring(L, name);
    detail::pushBoundFunction(L, f, debugName);
    // The metatable, name and function are at -3, -2 and -1 here. Both calls must leave them so,
    // because the raw set below still needs all three.
    if (m_record != nullptr && !classTable) {
        detail::copyToInlineMetatable(L, m_record);
        detail::copyToMethodTable(L, -3);
    }
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void Scope::storeAccessor(const char* table, const char* name, lua_CFunction f) const {
    lua_State* const L = state();
    pushClassMetatable();
    if (lua_istable(L, -1)) {
        lua_pushstring(L, table);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushstring(L, name);
            detail::pushBoundFunction(L, f, (std::string(m_record->name) + "." + name).c_str());
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
        detail::refreshClassIndex(L, -1, m_record);
    }
    lua_pop(L, 1);
}

void Scope::defStatic(const char* name, lua_CFunction f) const {
    if (state() == nullptr || name == nullptr) {
        return;
    }
    const std::string debugName = m_record != nullptr ? std::string(m_record->name) + "." + name : name;
    store(name, f, debugName.c_str(), true);
}

void Scope::function(lua_CFunction f, const char* name) const {
    if (state() == nullptr || name == nullptr) {
        return;
    }
    store(name, f, name, true);
}

void Scope::method(const char* name, lua_CFunction f, const detail::ClassRecord* owner) const {
    // Passing the owner check proves that the record is set, so its name can be read below.
    if (state() == nullptr || name == nullptr || !checkOwner(owner, name)) {
        return;
    }
    store(name, f, (std::string(m_record->name) + "::" + name).c_str(), false);
}

void Scope::constructor(const detail::ClassRecord* owner, lua_CFunction f) const {
    // The owner's name doubles as the member name, so a mismatch for class A reports A::A.
    if (state() == nullptr || !checkOwner(owner, owner != nullptr ? owner->name : nullptr)) {
        return;
    }
    store("__call", f, m_record->name, true);
}

void Scope::property(const detail::ClassRecord* owner, const char* name, lua_CFunction getterFn,
                     lua_CFunction setterFn, int flags) const {
    if (state() == nullptr || name == nullptr || !checkOwner(owner, name)) {
        return;
    }
    // Each half needs both its bit and a function: flags 3 with a null setter stores the getter
    // alone.
    if ((flags & 1) != 0 && getterFn != nullptr) {
        storeAccessor("__accessors", name, getterFn);
    }
    if ((flags & 2) != 0 && setterFn != nullptr) {
        storeAccessor("__modifiers", name, setterFn);
    }
}

void Scope::getter(const detail::ClassRecord* owner, const char* name, lua_CFunction f) const {
    if (state() == nullptr || name == nullptr || !checkOwner(owner, name)) {
        return;
    }
    storeAccessor("__accessors", name, f);
}

void Scope::setter(const detail::ClassRecord* owner, const char* name, lua_CFunction f) const {
    if (state() == nullptr || name == nullptr || !checkOwner(owner, name)) {
        return;
    }
    storeAccessor("__modifiers", name, f);
}

void Scope::pseudoMethod(lua_CFunction f, const char* name) const {
    if (state() == nullptr || name == nullptr) {
        return;
    }
    // Operators go into a class metatable, where Lua looks for them, so a namespace scope is
    // refused with a placeholder as owner.
    if (m_record == nullptr) {
        bindingErrorCallback(detail::bindMismatchMessage("<pseudo member function>", name, nullptr));
        return;
    }
    store(name, f, (std::string(m_record->name) + "::" + name).c_str(), false);
}

void Scope::beginConstant(const char* name) const {
    lua_State* const L = state();
    if (L == nullptr) {
        return;
    }
    if (m_record != nullptr) {
        pushClassTable();
    } else {
        m_table.push(L);
    }
    lua_pushstring(L, name);
}

void Scope::endConstant() const {
    lua_State* const L = state();
    if (L == nullptr) {
        return;
    }
    // The target is at -3, under the name and value. The raw set pops those two; without a table
    // all three are dropped.
    if (lua_istable(L, -3)) {
        lua_rawset(L, -3);
        lua_pop(L, 1);
    } else {
        lua_pop(L, 3);
    }
}

void Scope::constant(const char* name, lua_Number value) const {
    // An empty scope is turned away here, since beginConstant would push nothing and
    // lua_pushnumber would get a null state.
    if (state() == nullptr || name == nullptr) {
        return;
    }
    beginConstant(name);
    lua_pushnumber(state(), value);
    endConstant();
}

}  // namespace krlb
