/*
 * Turns fields and array elements of a script table into optional C++ values through the Lua
 * stack. A read pushes the value with push or pushElement, tests its type, copies it and pops it,
 * so each read leaves the stack as it found it; when those two answer false there is nothing left
 * to pop. The reader keeps only a state and a stack slot, so the table must stay in that slot
 * while it is read.
 */
#include "engine/lua/bindings/TableReader.h"

namespace engine::lua {

krlb::Ref newRecordTable(lua_State* L, int fields) {
    lua_createtable(L, 0, fields);
    krlb::Ref table = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return table;
}

// A relative index is made absolute because later pushes would shift it: with three values on the
// stack, -1 becomes 3 - 1 + 1 = 3. Pseudo-indices, at or below LUA_REGISTRYINDEX, do not count
// from the top and stay unchanged.
TableReader::TableReader(lua_State* L, int index)
    : m_L(L), m_index(index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index) {}

bool TableReader::push(const char* name) const {
    if (!lua_istable(m_L, m_index)) {
        return false;
    }
    (void)krlb::protectedGetField(m_L, m_index, name);
    if (lua_isnil(m_L, -1)) {
        lua_pop(m_L, 1);
        return false;
    }
    return true;
}

bool TableReader::has(const char* name) const {
    if (!push(name)) {
        return false;
    }
    lua_pop(m_L, 1);
    return true;
}

std::optional<std::string> TableReader::string(const char* name, const std::string& otherwise) const {
    if (!push(name)) {
        return std::nullopt;
    }
    std::string value = otherwise;
    // lua_isstring would also accept numbers, so the type tag is compared instead.
    if (lua_type(m_L, -1) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* const text = lua_tolstring(m_L, -1, &length);
        // Copied by length before the pop: embedded NULs survive, and Lua may free the text once
        // it is off the stack.
        value.assign(text, length);
    }
    lua_pop(m_L, 1);
    return value;
}

std::optional<bool> TableReader::boolean(const char* name, bool otherwise) const {
    if (!push(name)) {
        return std::nullopt;
    }
    const bool value = lua_isboolean(m_L, -1) ? lua_toboolean(m_L, -1) != 0 : otherwise;
    lua_pop(m_L, 1);
    return value;
}

std::optional<double> TableReader::number(const char* name, double otherwise) const {
    if (!push(name)) {
        return std::nullopt;
    }
    const double value = lua_isnumber(m_L, -1) != 0 ? lua_tonumber(m_L, -1) : otherwise;
    lua_pop(m_L, 1);
    return value;
}

bool TableReader::pushElement(int position) const {
    if (!lua_istable(m_L, m_index)) {
        return false;
    }
    lua_rawgeti(m_L, m_index, position);
    if (lua_isnil(m_L, -1)) {
        lua_pop(m_L, 1);
        return false;
    }
    return true;
}

std::optional<double> TableReader::popNumber() const {
    std::optional<double> value;
    if (lua_isnumber(m_L, -1) != 0) {
        value = lua_tonumber(m_L, -1);
    }
    lua_pop(m_L, 1);
    return value;
}

std::optional<double> TableReader::numberOf(const char* name) const {
    return push(name) ? popNumber() : std::nullopt;
}

std::optional<std::string> TableReader::stringOf(const char* name) const {
    if (!push(name)) {
        return std::nullopt;
    }
    std::optional<std::string> value;
    if (lua_type(m_L, -1) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* const text = lua_tolstring(m_L, -1, &length);
        value.emplace(text, length);
    }
    lua_pop(m_L, 1);
    return value;
}

std::optional<double> TableReader::numberAt(int position) const {
    return pushElement(position) ? popNumber() : std::nullopt;
}

}  // namespace engine::lua
