#include "krlb/Ref.h"

#include "krlb/Function.h"
#include "krlb/Protected.h"

namespace krlb {

namespace detail {

namespace {
const char kMainStateKey = 0;
}

lua_State* mainState(lua_State* L) {
    if (L == nullptr) {
        return nullptr;
    }
    const bool isMain = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    if (isMain) {
        return L;
    }
    lua_pushlightuserdata(L, const_cast<char*>(&kMainStateKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* const main = static_cast<lua_State*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return main != nullptr ? main : L;
}

void anchorMainState(lua_State* L) {
    const bool isMain = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    if (!isMain) {
        return;
    }
    lua_pushlightuserdata(L, const_cast<char*>(&kMainStateKey));
    lua_pushlightuserdata(L, L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace detail

Ref::Ref(lua_State* L, int ref) : m_L(detail::mainState(L)), m_ref(ref) {}

Ref::Ref(lua_State* L) : m_L(detail::mainState(L)) {
    if (m_L != nullptr) {
        lua_newtable(m_L);
        m_ref = luaL_ref(m_L, LUA_REGISTRYINDEX);
    }
}

Ref::Ref(const Ref& other) : m_L(other.m_L) {
    if (m_L != nullptr) {
        other.push(m_L);
        m_ref = luaL_ref(m_L, LUA_REGISTRYINDEX);
    }
}

Ref::Ref(Ref&& other) noexcept : m_L(other.m_L), m_ref(other.m_ref) {
    other.m_L = nullptr;
    other.m_ref = LUA_NOREF;
}

Ref& Ref::operator=(const Ref& other) {
    if (this == &other) {
        return *this;
    }
    int ref = LUA_NOREF;
    if (other.m_L != nullptr) {
        other.push(other.m_L);
        ref = luaL_ref(other.m_L, LUA_REGISTRYINDEX);
    }
    if (m_L != nullptr) {
        luaL_unref(m_L, LUA_REGISTRYINDEX, m_ref);
    }
    m_L = other.m_L;
    m_ref = ref;
    return *this;
}

Ref& Ref::operator=(Ref&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    if (m_L != nullptr) {
        luaL_unref(m_L, LUA_REGISTRYINDEX, m_ref);
    }
    m_L = other.m_L;
    m_ref = other.m_ref;
    other.m_L = nullptr;
    other.m_ref = LUA_NOREF;
    return *this;
}

Ref::~Ref() {
    if (m_L != nullptr) {
        luaL_unref(m_L, LUA_REGISTRYINDEX, m_ref);
    }
}

Ref Ref::fromStack(lua_State* L, int index) {
    lua_pushvalue(L, index);
    lua_State* const main = detail::mainState(L);
    if (main != L) {
        lua_xmove(L, main, 1);
    }
    return Ref(main, luaL_ref(main, LUA_REGISTRYINDEX));
}

void Ref::push(lua_State* L) const {
    if (m_L == nullptr) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
}

void Ref::push() const {
    if (m_L != nullptr) {
        lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_ref);
    }
}

int Ref::type() const {
    if (m_L == nullptr) {
        return LUA_TNONE;
    }
    push();
    const int t = lua_type(m_L, -1);
    lua_pop(m_L, 1);
    return t;
}

bool Ref::operator==(const Ref& other) const {
    if (m_L == nullptr || other.m_L == nullptr) {
        return m_L == nullptr && other.m_L == nullptr;
    }
    push();
    other.push(m_L);
    bool equal = false;
    (void)protectedEqual(m_L, -2, -1, equal);
    lua_pop(m_L, 2);
    return equal;
}

Ref::iterator Ref::begin() const {
    iterator it;
    if (type() != LUA_TTABLE) {
        return it;
    }
    it.m_table = *this;
    lua_pushnil(m_L);
    it.fetchNext();
    return it;
}

const Ref::iterator& Ref::end() {
    static const iterator endIterator;
    return endIterator;
}

void Ref::iterator::fetchNext() {
    lua_State* const L = m_table.m_L;
    m_table.push();
    lua_insert(L, -2);
    if (lua_next(L, -2) != 0) {
        m_value = Ref(L, luaL_ref(L, LUA_REGISTRYINDEX));
        m_key = Ref(L, luaL_ref(L, LUA_REGISTRYINDEX));
    } else {
        m_value = Ref();
        m_key = Ref();
    }
    lua_pop(L, 1);
}

Ref::iterator& Ref::iterator::operator++() {
    if (m_table.m_L == nullptr || m_key.m_L == nullptr) {
        return *this;
    }
    m_key.push();
    fetchNext();
    return *this;
}

bool Ref::iterator::operator==(const iterator& other) const {
    const bool tables = m_table.m_L == nullptr || other.m_table.m_L == nullptr || m_table == other.m_table;
    return tables && m_key == other.m_key && m_value == other.m_value;
}

bool Ref::pushField(const char* name) const {
    if (m_L == nullptr) {
        return false;
    }
    push();
    if (!lua_istable(m_L, -1)) {
        lua_pop(m_L, 1);
        lua_pushnil(m_L);
        return true;
    }
    // An error of a metamethod is reported and reads as nil.
    (void)protectedGetField(m_L, -1, name);
    lua_remove(m_L, -2);
    return true;
}

void Ref::setField(const char* name) const {
    push();
    if (lua_istable(m_L, -1)) {
        lua_insert(m_L, -2);
        (void)protectedSetField(m_L, -2, name);  // an error of a metamethod is reported
        lua_pop(m_L, 1);
    } else {
        lua_pop(m_L, 2);
    }
}

bool Ref::hasField(const char* name) const {
    if (!pushField(name)) {
        return false;
    }
    const bool present = !lua_isnil(m_L, -1);
    lua_pop(m_L, 1);
    return present;
}

namespace {
template <class T>
bool getNumber(lua_State* L, T& out) {
    const bool ok = lua_isnumber(L, -1) != 0;
    if (ok) {
        out = detail::fromNumber<T>(lua_tonumber(L, -1));
    }
    lua_pop(L, 1);
    return ok;
}
}  // namespace

bool Ref::get(int& out, const char* name) const {
    return pushField(name) && getNumber(m_L, out);
}
bool Ref::get(float& out, const char* name) const {
    return pushField(name) && getNumber(m_L, out);
}
bool Ref::get(double& out, const char* name) const {
    return pushField(name) && getNumber(m_L, out);
}

bool Ref::get(bool& out, const char* name) const {
    if (!pushField(name)) {
        return false;
    }
    const bool ok = lua_isboolean(m_L, -1);
    if (ok) {
        out = lua_toboolean(m_L, -1) != 0;
    }
    lua_pop(m_L, 1);
    return ok;
}

bool Ref::get(std::string& out, const char* name) const {
    if (!pushField(name)) {
        return false;
    }
    const bool ok = lua_type(m_L, -1) == LUA_TSTRING;
    if (ok) {
        out.assign(lua_tostring(m_L, -1), lua_objlen(m_L, -1));
    }
    lua_pop(m_L, 1);
    return ok;
}

void Ref::set(const char* name, float value) const {
    set(name, static_cast<double>(value));
}

void Ref::set(const char* name, double value) const {
    if (m_L == nullptr) {
        return;
    }
    lua_pushnumber(m_L, value);
    setField(name);
}

void Ref::set(const char* name, bool value) const {
    if (m_L == nullptr) {
        return;
    }
    lua_pushboolean(m_L, value ? 1 : 0);
    setField(name);
}

void Ref::set(const char* name, const char* value) const {
    if (m_L == nullptr) {
        return;
    }
    Stack<const char*>::push(m_L, value);
    setField(name);
}

bool Ref::lookupTable(Ref& out, const char* name) const {
    if (!pushField(name)) {
        return false;
    }
    if (!lua_istable(m_L, -1)) {
        lua_pop(m_L, 1);
        return false;
    }
    out = Ref(m_L, luaL_ref(m_L, LUA_REGISTRYINDEX));
    return true;
}

bool Ref::asFunction(Function& out) const {
    if (m_L == nullptr) {
        return false;
    }
    push();
    if (!lua_isfunction(m_L, -1)) {
        lua_pop(m_L, 1);
        return false;
    }
    out = Function(m_L, luaL_ref(m_L, LUA_REGISTRYINDEX));
    return true;
}

Ref globals(lua_State* L) {
    detail::anchorMainState(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    Ref table = Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return table;
}

}  // namespace krlb
