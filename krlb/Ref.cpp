/*
 * Keeps script values alive for native code by giving each non-empty reference its own slot in the
 * VM's registry. A record in the same registry supplies the main thread, on whose stack references
 * work once it is known, and a counted life that can outlast the VM. References ask live() before
 * they use a slot, and hold a count on the life until they are dropped. Named reads go through
 * pushField, which tells whether it left a value on the stack, then through a typed getter that
 * pops it; writes push the value first and let setField consume it.
 */
#include "krlb/Ref.h"

#include <algorithm>
#include <utility>

#include <lua.hpp>

#include "krlb/CallObserver.h"
#include "krlb/Function.h"
#include "krlb/Key.h"
#include "krlb/Protected.h"
#include "krlb/Stack.h"

namespace krlb {

static_assert(detail::kNoRef == LUA_NOREF);

namespace detail {

namespace {

// Only the address matters: as light userdata it is a registry key that no script value can equal.
const char kStateRecordKey = 0;

// One per VM, in its registry: the VM's main thread and its life. The collector finalises it when
// the VM closes, which ends the life of a VM closed without closeState.
struct StateRecord {
    // Null until the main thread itself asks; a record made from a coroutine starts without it.
    lua_State* main;
    // The record's own count on the life; null once endLife has run.
    engine::LifeCell* life;
};

// Ends the life before giving up the count, so that other holders find it ended. Clearing the
// pointer makes a second call harmless: closeState calls this first, and the record's finaliser
// calls it again inside lua_close.
void endLife(StateRecord& record) {
    forgetCallObservers();
    if (record.life != nullptr) {
        record.life->end();
        record.life->release();
        record.life = nullptr;
    }
}

int finaliseStateRecord(lua_State* L) {
    if (auto* const record = static_cast<StateRecord*>(lua_touserdata(L, 1))) {
        endLife(*record);
    }
    return 0;
}

bool isMainThread(lua_State* L) {
    const bool isMain = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    return isMain;
}

// Null when the VM has no record yet, since lua_touserdata gives null for the nil that the lookup
// finds.
StateRecord* findStateRecord(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kStateRecordKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* const record = static_cast<StateRecord*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return record;
}

// Made on first use; the main thread is noted as soon as it asks.
StateRecord& stateRecord(lua_State* L) {
    StateRecord* record = findStateRecord(L);
    if (record == nullptr) {
        record = static_cast<StateRecord*>(lua_newuserdata(L, sizeof(StateRecord)));
        *record = StateRecord{nullptr, engine::LifeCell::create()};
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, &finaliseStateRecord);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        lua_pushlightuserdata(L, const_cast<char*>(&kStateRecordKey));
        // lua_rawset wants the key below the value, so the key goes under the userdata, which
        // stayed on the stack until now to keep the collector off it.
        lua_insert(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    // Tried again on each call while the main thread is unknown, so a record first made by a
    // coroutine is completed later.
    if (record->main == nullptr && isMainThread(L)) {
        record->main = L;
    }
    return *record;
}

}  // namespace

// Falls back to `L` itself while the main thread has not been noted.
lua_State* mainState(lua_State* L) {
    if (L == nullptr) {
        return nullptr;
    }
    const StateRecord& record = stateRecord(L);
    return record.main != nullptr ? record.main : L;
}

// The count stays with the record: a caller that keeps the life must retain it. Null also after
// endLife, which a finaliser running during the close can meet.
engine::LifeCell* stateLife(lua_State* L) {
    return L == nullptr ? nullptr : stateRecord(L).life;
}

}  // namespace detail

// Worth calling early on the main thread, because a coroutine cannot find out which thread is the
// main one.
void anchorMainState(lua_State* L) {
    if (L != nullptr) {
        (void)detail::stateRecord(L);
    }
}

void closeState(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    // The life ends before lua_close, so finalisers run by the close already find it ended. The
    // plain lookup avoids making a record just to close the VM.
    if (detail::StateRecord* const record = detail::findStateRecord(L)) {
        detail::endLife(*record);
    }
    lua_close(L);
    // Finalisers that ran in the close may have asked for the observer again.
    detail::forgetCallObservers();
}

namespace {
// The main thread and the VM's life, for a new reference: one registry lookup.
struct Anchor {
    lua_State* main = nullptr;
    // Borrowed from the record; each new reference retains it for itself.
    engine::LifeCell* life = nullptr;
};

Anchor anchor(lua_State* L) {
    if (L == nullptr) {
        return {};
    }
    const detail::StateRecord& record = detail::stateRecord(L);
    return {record.main != nullptr ? record.main : L, record.life};
}
}  // namespace

// Takes over a slot already made with luaL_ref. The main thread is stored rather than `L`, since a
// coroutine may be collected while the reference still exists.
Ref::Ref(lua_State* L, int ref) : m_ref(ref) {
    const Anchor a = anchor(L);
    if (a.life == nullptr || !a.life->alive()) {
        m_ref = detail::kNoRef;
        return;
    }
    m_L = a.main;
    m_vm = a.life;
    m_vm->retain();
}

Ref::Ref(lua_State* L) : Ref() {
    const Anchor a = anchor(L);
    if (a.life == nullptr || !a.life->alive()) {
        return;
    }
    lua_newtable(a.main);
    m_L = a.main;
    m_ref = luaL_ref(m_L, LUA_REGISTRYINDEX);
    m_vm = a.life;
    m_vm->retain();
}

// The copy gets a second slot for the same value, say 9 beside 5, so each reference frees only its
// own. A nil value gets LUA_REFNIL, which luaL_unref ignores.
Ref::Ref(const Ref& other) {
    lua_State* const L = other.live();
    if (L == nullptr) {
        return;
    }
    other.push(L);
    m_L = L;
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    m_vm = other.m_vm;
    m_vm->retain();
}

Ref::Ref(Ref&& other) noexcept
    : m_L(std::exchange(other.m_L, nullptr)),
      m_ref(std::exchange(other.m_ref, detail::kNoRef)),
      m_vm(std::exchange(other.m_vm, nullptr)) {}

Ref& Ref::operator=(const Ref& other) {
    if (this == &other) {
        return *this;
    }
    Ref copy(other);
    *this = std::move(copy);
    return *this;
}

// Without the self test, drop would free the slot that is about to be taken over.
Ref& Ref::operator=(Ref&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    drop();
    m_L = std::exchange(other.m_L, nullptr);
    m_ref = std::exchange(other.m_ref, detail::kNoRef);
    m_vm = std::exchange(other.m_vm, nullptr);
    return *this;
}

Ref::~Ref() {
    drop();
}

void Ref::drop() {
    if (lua_State* const L = live()) {
        luaL_unref(L, LUA_REGISTRYINDEX, m_ref);
    }
    // Released even when the VM is gone: the count belongs to this reference, and the life must
    // still exist when live() is asked above.
    if (m_vm != nullptr) {
        m_vm->release();
    }
    m_L = nullptr;
    m_ref = detail::kNoRef;
    m_vm = nullptr;
}

// Leaves the value at `index` in place and refers to a pushed copy. From a coroutine the copy
// moves to the main thread's stack first, where luaL_ref pops it.
Ref Ref::fromStack(lua_State* L, int index) {
    const Anchor a = anchor(L);
    lua_pushvalue(L, index);
    if (a.main != L) {
        lua_xmove(L, a.main, 1);
    }
    return Ref(a.main, luaL_ref(a.main, LUA_REGISTRYINDEX));
}

// For callers that already know the main thread and the life, sparing the registry lookup; `vm`
// must not be null.
Ref::Ref(lua_State* main, int ref, engine::LifeCell* vm) : m_L(main), m_ref(ref), m_vm(vm) {
    m_vm->retain();
}

// Always pushes exactly one value, nil for an empty reference; `L` may be any thread of the same
// VM.
void Ref::push(lua_State* L) const {
    if (live() == nullptr) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
}

// Unlike the overload above, pushes nothing for an empty reference, so callers must ask live()
// before they count on a value.
void Ref::push() const {
    if (live() != nullptr) {
        lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_ref);
    }
}

bool Ref::isTable() const {
    return type() == LUA_TTABLE;
}

bool Ref::isFunction() const {
    return type() == LUA_TFUNCTION;
}

// LUA_TNONE means an empty reference, as distinct from LUA_TNIL for one that refers to nil.
int Ref::type() const {
    if (live() == nullptr) {
        return LUA_TNONE;
    }
    push();
    const int t = lua_type(m_L, -1);
    lua_pop(m_L, 1);
    return t;
}

// Two empty references are equal, an empty one and a live one are not. "__eq" may run, and an
// error in it counts as unequal.
bool Ref::operator==(const Ref& other) const {
    if (live() == nullptr || other.live() == nullptr) {
        return live() == nullptr && other.live() == nullptr;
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
    // nil is the key from which lua_next starts; fetchNext consumes it.
    lua_pushnil(m_L);
    it.fetchNext();
    return it;
}

const Ref::iterator& Ref::end() {
    static const iterator endIterator;
    return endIterator;
}

// Expects the previous key on top of the stack and removes it. With the table inserted below, the
// stack goes from [table, key] to [table, next key, value], or to [table] at the end, where key
// and value become empty.
void Ref::iterator::fetchNext() {
    lua_State* const L = m_table.m_L;  // live: checked by the callers
    m_table.push();
    lua_insert(L, -2);
    if (lua_next(L, -2) != 0) {
        // luaL_ref pops the top of the stack, so the value must be taken before the key.
        m_value = Ref(L, luaL_ref(L, LUA_REGISTRYINDEX), m_table.m_vm);
        m_key = Ref(L, luaL_ref(L, LUA_REGISTRYINDEX), m_table.m_vm);
    } else {
        m_value = Ref();
        m_key = Ref();
    }
    lua_pop(L, 1);
}

Ref::iterator& Ref::iterator::operator++() {
    if (m_table.live() == nullptr || m_key.live() == nullptr) {
        return *this;
    }
    m_key.push();
    fetchNext();
    return *this;
}

// The end iterator has no table, so a missing table matches any other; key and value then decide,
// and both are empty after the last entry.
bool Ref::iterator::operator==(const iterator& other) const {
    const bool tables =
        m_table.live() == nullptr || other.m_table.live() == nullptr || m_table == other.m_table;
    return tables && m_key == other.m_key && m_value == other.m_value;
}

// False means nothing was pushed; true means exactly one value was, nil if this is no table.
// Callers pop only after true.
bool Ref::pushField(const char* name) const {
    if (live() == nullptr) {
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

// A key of another VM is refused, as its slot number would mean something else in this registry.
bool Ref::pushField(const Key& key) const {
    if (live() == nullptr || key.value().state() != m_L) {
        return false;
    }
    push();
    if (!lua_istable(m_L, -1)) {
        lua_pop(m_L, 1);
        lua_pushnil(m_L);
        return true;
    }
    key.value().push(m_L);
    (void)protectedGetKey(m_L, -2);
    lua_remove(m_L, -2);
    return true;
}

std::size_t Ref::getNumbers(std::span<const Key> keys, std::span<float> out, std::span<bool> read) const {
    // The shortest span sets the limit: with 4 keys, 3 outputs and 4 flags, n is 3 and read[3]
    // keeps its old value.
    const std::size_t n = std::min({keys.size(), out.size(), read.size()});
    std::fill_n(read.begin(), n, false);
    lua_State* const L = live();
    if (L == nullptr) {
        return 0;
    }
    push();
    const int table = lua_gettop(L);
    if (!lua_istable(L, table)) {
        lua_settop(L, table - 1);
        return 0;
    }
    // A table without a metatable runs no script code when read, so it is read raw.
    const bool plain = lua_getmetatable(L, table) == 0;
    lua_settop(L, table);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (keys[i].value().state() != L) {
            continue;
        }
        keys[i].value().push(L);
        if (plain) {
            lua_rawget(L, table);
        } else {
            (void)protectedGetKey(L, table);
        }
        // Strings that convert count as numbers too, so "12" is read as 12; otherwise out[i] stays
        // as it was.
        if (lua_isnumber(L, -1) != 0) {
            out[i] = fromNumber<float>(lua_tonumber(L, -1));
            read[i] = true;
            ++count;
        }
        lua_settop(L, table);
    }
    lua_settop(L, table - 1);
    return count;
}

// Expects a live reference and the new value on top of the stack, which it pops in either case. If
// this is no table, the value is dropped without a report.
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

// A field holding false is present; one whose read fails reads as nil and so is absent.
bool Ref::hasField(const char* name) const {
    if (!pushField(name)) {
        return false;
    }
    const bool present = !lua_isnil(m_L, -1);
    lua_pop(m_L, 1);
    return present;
}

namespace {
// Pops the value whether or not it fits, and leaves `out` alone when it does not; the two getters
// below do the same.
template <class T>
bool getNumber(lua_State* L, T& out) {
    const bool ok = lua_isnumber(L, -1) != 0;
    if (ok) {
        out = fromNumber<T>(lua_tonumber(L, -1));
    }
    lua_pop(L, 1);
    return ok;
}

bool getBool(lua_State* L, bool& out) {
    const bool ok = lua_isboolean(L, -1);
    if (ok) {
        out = lua_toboolean(L, -1) != 0;
    }
    lua_pop(L, 1);
    return ok;
}

bool getString(lua_State* L, std::string& out) {
    // Tests the exact type because lua_isstring also accepts numbers. The explicit length keeps
    // embedded zeros, so "a\0b" gives 3 characters.
    const bool ok = lua_type(L, -1) == LUA_TSTRING;
    if (ok) {
        out.assign(lua_tostring(L, -1), lua_objlen(L, -1));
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
    return pushField(name) && getBool(m_L, out);
}
bool Ref::get(std::string& out, const char* name) const {
    return pushField(name) && getString(m_L, out);
}

bool Ref::get(int& out, const Key& key) const {
    return pushField(key) && getNumber(m_L, out);
}
bool Ref::get(float& out, const Key& key) const {
    return pushField(key) && getNumber(m_L, out);
}
bool Ref::get(double& out, const Key& key) const {
    return pushField(key) && getNumber(m_L, out);
}
bool Ref::get(bool& out, const Key& key) const {
    return pushField(key) && getBool(m_L, out);
}
bool Ref::get(std::string& out, const Key& key) const {
    return pushField(key) && getString(m_L, out);
}

void Ref::set(const char* name, float value) const {
    set(name, static_cast<double>(value));
}

void Ref::set(const char* name, double value) const {
    if (live() == nullptr) {
        return;
    }
    lua_pushnumber(m_L, value);
    setField(name);
}

void Ref::set(const char* name, bool value) const {
    if (live() == nullptr) {
        return;
    }
    lua_pushboolean(m_L, value ? 1 : 0);
    setField(name);
}

void Ref::set(const char* name, const char* value) const {
    if (live() == nullptr) {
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
    // The new reference is complete before `out` lets go of its old one, so `out` may be this very
    // reference when walking down nested tables.
    out = Ref(m_L, luaL_ref(m_L, LUA_REGISTRYINDEX), m_vm);
    return true;
}

bool Ref::asFunction(Function& out) const {
    if (live() == nullptr) {
        return false;
    }
    push();
    if (!lua_isfunction(m_L, -1)) {
        lua_pop(m_L, 1);
        return false;
    }
    // Gives the function a slot of its own, apart from this reference's; `out` is untouched on
    // failure.
    out = Function(m_L, luaL_ref(m_L, LUA_REGISTRYINDEX));
    return true;
}

Ref globals(lua_State* L) {
    anchorMainState(L);
    // This is the table of globals of the thread `L`, which for a coroutine can differ from the
    // main thread's.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    Ref table = Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return table;
}

}  // namespace krlb
