#pragma once
// Registration scopes: the targets that registrars bind classes, functions and constants into.
//
// A namespace scope is a table (the global table or a sub-table); a class scope is the proxy
// table that scripts call by the class's name, together with the class record. Registration
// errors go to krlb::bindingErrorCallback and never raise; after a failed defineClass the scope
// returned is a namespace scope at the global table.

#include <lua.hpp>

#include "krlb/ClassRecord.h"
#include "krlb/Ref.h"

namespace krlb {

class Scope {
public:
    // A namespace scope on `table`.
    explicit Scope(const Ref& table);
    // The sub-table `name` of the parent (created when the field is not a table).
    Scope(const Scope& parent, const char* name);

    [[nodiscard]] static Scope defineClass(const Scope& parent, const char* name, detail::ClassRecord* record,
                                           detail::ClassRecord* base);

    [[nodiscard]] lua_State* state() const { return m_table.state(); }
    [[nodiscard]] const Ref& table() const { return m_table; }
    [[nodiscard]] detail::ClassRecord* record() const { return m_record; }
    [[nodiscard]] bool isClass() const { return m_record != nullptr; }

    void defStatic(const char* name, lua_CFunction f) const;
    void function(lua_CFunction f, const char* name) const;
    void method(const char* name, lua_CFunction f, const detail::ClassRecord* owner) const;
    void constructor(const detail::ClassRecord* owner, lua_CFunction f) const;
    // Flag bit 0 adds the getter, bit 1 the setter.
    void property(const detail::ClassRecord* owner, const char* name, lua_CFunction getter,
                  lua_CFunction setter, int flags) const;
    void getter(const detail::ClassRecord* owner, const char* name, lua_CFunction f) const;
    void setter(const detail::ClassRecord* owner, const char* name, lua_CFunction f) const;
    // An operator whose left operand need not be of the class: no owner check.
    void pseudoMethod(lua_CFunction f, const char* name) const;
    // beginConstant pushes the target table and the name; the caller pushes the value;
    // endConstant stores it raw and pops all three.
    void beginConstant(const char* name) const;
    void endConstant() const;
    void constant(const char* name, lua_Number value) const;

private:
    Scope(const Ref& table, detail::ClassRecord* record);

    [[nodiscard]] bool checkOwner(const detail::ClassRecord* owner, const char* member) const;
    // Pushes the class metatable or class table of this class scope.
    void pushClassMetatable() const;
    void pushClassTable() const;
    // Stores the function on top of the stack raw into the table at `tableIndex` (popped).
    void store(const char* name, lua_CFunction f, const char* debugName, bool classTable) const;
    void storeAccessor(const char* table, const char* name, lua_CFunction f) const;

    Ref m_table;
    detail::ClassRecord* m_record = nullptr;
};

namespace detail {

// "error: attempted to bind 'owner::member' to 'class N'!" or "... to a table!", in one reused
// string.
[[nodiscard]] const char* bindMismatchMessage(const char* owner, const char* member,
                                              const ClassRecord* scope);

// Copies every string-keyed function of the table at `source` into the table at `target` where
// the target has nothing under that key.
void inheritFunctions(lua_State* L, int source, int target);

}  // namespace detail
}  // namespace krlb
