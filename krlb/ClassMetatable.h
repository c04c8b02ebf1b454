#pragma once
// The tables every bound class gets in a VM, and the functions that give object values their
// behaviour when scripts read, write, compare and collect them.
//
// Field reads and writes of object values are small script functions (one per class) rather than
// native ones, so that the VM's compiler can follow a method lookup or a property read into the
// native function it ends in; only the error paths call back into native code. A class without
// getters needs no read function at all. A native read function (one that runs the getter in its
// own frame) makes interpreted property reads cheaper, but the compiler cannot follow it: compiled
// property reads and the method calls of classes with getters cost more through it.

#include <lua.hpp>

#include "krlb/ClassRecord.h"

namespace krlb::detail {

// Creates the class metatable of `name` with its standard fields (registry field `name`) and
// leaves it on the stack. False, with nothing pushed, when the registry already has that field.
[[nodiscard]] bool pushNewClassMetatable(lua_State* L, const char* name);
// The values' "__index" is the class's method table (the class metatable without the entries
// scripts must not reach, missing keys raising the non-readable error) while the class has no
// getters, so a method lookup takes no function call; from the first getter on it is the index
// function above, which also finds the getters.
//
// Stores the key and value on top of the stack (left there) into the method table of the class
// metatable at `mt`, as Scope stores them into the metatable itself.
void copyToMethodTable(lua_State* L, int mt);
// Brings the method table of the class metatable at `mt` up to date with it and picks the values'
// "__index" (also in the metatable without "__gc" of `record`, which may be null); an "__index" a
// class binds itself stays.
void refreshClassIndex(lua_State* L, int mt, const ClassRecord* record);

// Creates the class table "class_" + `name` and leaves it on the stack.
void pushNewClassTable(lua_State* L, const char* name);

}  // namespace krlb::detail
