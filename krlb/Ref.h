#pragma once
// References to script values held by native code.
//
// A Ref keeps one value alive through a slot of the VM registry. Each copy takes its own slot, so
// copies outlive the reference they were made from. References keep the VM's main thread, never
// a coroutine that may be collected before them, and the life of their VM: once the VM is closed
// a reference reads as empty and letting it go touches nothing.
//
// This header names the VM only by a declaration, so that the engine's widely included headers
// can hold references without the VM's or the binding library's headers; the conversions of
// values and Stack<Ref> are in krlb/Stack.h.

#include <cstddef>
#include <span>
#include <string>

#include "engine/core/LifeCell.h"

struct lua_State;

namespace krlb {

class Function;
class Key;

namespace detail {
// The registry's "no reference" value (LUA_NOREF).
inline constexpr int kNoRef = -2;
}  // namespace detail

class Ref {
public:
    class iterator;

    Ref() = default;
    // Adopts an existing registry reference.
    Ref(lua_State* L, int ref);
    // A new empty table.
    explicit Ref(lua_State* L);
    Ref(const Ref& other);
    Ref(Ref&& other) noexcept;
    Ref& operator=(const Ref& other);
    Ref& operator=(Ref&& other) noexcept;
    ~Ref();

    // A reference to the value at `index` (which stays on the stack).
    [[nodiscard]] static Ref fromStack(lua_State* L, int index);

    // The VM, or null when the reference is empty or its VM has been closed.
    [[nodiscard]] lua_State* state() const { return live(); }
    [[nodiscard]] int ref() const { return m_ref; }
    [[nodiscard]] bool empty() const { return live() == nullptr; }
    explicit operator bool() const { return live() != nullptr; }

    // The value, or nil for an empty reference; onto `L`, which must belong to the same VM.
    void push(lua_State* L) const;
    // The value onto the reference's own state (nothing for an empty reference).
    void push() const;

    // Script type of the value (LUA_TNONE when empty).
    [[nodiscard]] int type() const;
    [[nodiscard]] bool isTable() const;
    [[nodiscard]] bool isFunction() const;

    // As scripts compare ("__eq" included, protected; an error reads as not equal).
    [[nodiscard]] bool operator==(const Ref& other) const;
    [[nodiscard]] bool operator!=(const Ref& other) const { return !(*this == other); }

    [[nodiscard]] iterator begin() const;
    [[nodiscard]] static const iterator& end();

    // Field access on a referenced table, as scripts read and write fields (metamethods apply).
    // Each access runs protected: a metamethod's error goes to scriptErrorCallback, and the read
    // fails (or the write does not happen). Numbers read from numbers and numeric strings, booleans
    // only from booleans. Every test is false for an empty reference.
    [[nodiscard]] bool hasField(const char* name) const;
    [[nodiscard]] bool get(int& out, const char* name) const;
    [[nodiscard]] bool get(float& out, const char* name) const;
    [[nodiscard]] bool get(double& out, const char* name) const;
    [[nodiscard]] bool get(bool& out, const char* name) const;
    [[nodiscard]] bool get(std::string& out, const char* name) const;
    // The same reads by a key interned once (krlb/Key.h), for fields read every frame; false also
    // for a key that is empty or of another VM.
    [[nodiscard]] bool get(int& out, const Key& key) const;
    [[nodiscard]] bool get(float& out, const Key& key) const;
    [[nodiscard]] bool get(double& out, const Key& key) const;
    [[nodiscard]] bool get(bool& out, const Key& key) const;
    [[nodiscard]] bool get(std::string& out, const Key& key) const;
    // Number fields by keys, the table looked up once: out[i] and read[i] for keys[i] (as many as
    // the shortest of the three). A field that is no number leaves out[i] as it was and read[i]
    // false. How many were read.
    std::size_t getNumbers(std::span<const Key> keys, std::span<float> out, std::span<bool> read) const;
    void set(const char* name, float value) const;
    void set(const char* name, double value) const;
    void set(const char* name, bool value) const;
    void set(const char* name, const char* value) const;
    // A bound value type: stored as a new owned copy (defined in krlb/Stack.h).
    template <class T>
    void set(const char* name, const T& value) const;
    // A field that is a table: `out` refers to it.
    [[nodiscard]] bool lookupTable(Ref& out, const char* name) const;
    // The referenced value is a function: `out` refers to it.
    [[nodiscard]] bool asFunction(Function& out) const;

private:
    // Adopts `ref` of the VM whose main thread is `main` and whose life is `vm` (live).
    Ref(lua_State* main, int ref, engine::LifeCell* vm);

    [[nodiscard]] lua_State* live() const { return m_vm != nullptr && m_vm->alive() ? m_L : nullptr; }
    // Pushes field `name` of the value onto the reference's state; false (nothing pushed) when
    // empty.
    bool pushField(const char* name) const;
    bool pushField(const Key& key) const;
    // Sets field `name` of the value to the value on top of the stack (popped).
    void setField(const char* name) const;
    void drop();

    lua_State* m_L = nullptr;
    int m_ref = detail::kNoRef;
    // The VM's life: ended when the VM closes.
    engine::LifeCell* m_vm = nullptr;
};

class Ref::iterator {
public:
    iterator() = default;

    [[nodiscard]] const Ref& key() const { return m_key; }
    [[nodiscard]] const Ref& value() const { return m_value; }
    const iterator& operator*() const { return *this; }
    const iterator* operator->() const { return this; }
    iterator& operator++();
    [[nodiscard]] bool operator==(const iterator& other) const;
    [[nodiscard]] bool operator!=(const iterator& other) const { return !(*this == other); }

private:
    friend class Ref;
    // Fetches the entry after the key on top of the stack (popped), or ends.
    void fetchNext();

    Ref m_table;
    Ref m_value;
    Ref m_key;
};

// The global table of the VM that `L` belongs to.
[[nodiscard]] Ref globals(lua_State* L);

// Notes the VM of `L` and, when `L` is its main thread, that thread: the script state calls it as
// soon as it has made a VM, so that references made later on a coroutine keep to the main thread.
void anchorMainState(lua_State* L);

namespace detail {
// The VM's main thread, as recorded by anchorMainState; `L` itself when none is recorded.
[[nodiscard]] lua_State* mainState(lua_State* L);
// The life of the VM that `L` belongs to, made on first use (and ended by closeState, or failing
// that by the VM's own close).
[[nodiscard]] engine::LifeCell* stateLife(lua_State* L);
}  // namespace detail

// Closes the VM of `L` (its main thread) after ending its life, so that nothing native code still
// holds calls into a VM that is going away.
void closeState(lua_State* L);

}  // namespace krlb
