#pragma once
// The tables every bound class gets in a VM, and the functions that give object values their
// behaviour when scripts read, write, compare and collect them.
//
// Field reads and writes of object values are small script functions (one per class) rather than
// native ones, so that the VM's compiler can follow a method lookup or a property read into the
// native function it ends in; only the error paths call back into native code. A class without
// getters needs no read function at all. Where nothing is compiled (a VM whose trace compiler is
// off or missing) the reads of classes with getters go through a native read function instead,
// which runs the getter in its own frame: one call per read instead of two. The compiler cannot
// follow that function, which is why it is not used while the compiler is on.

#include <lua.hpp>

#include "krlb/ClassRecord.h"

namespace krlb::detail {

// Creates the class metatable of `name` with its standard fields (registry field `name`) and
// leaves it on the stack. False, with nothing pushed, when the registry already has that field.
[[nodiscard]] bool pushNewClassMetatable(lua_State* L, const char* name);
// The values' "__index" is the class's method table (the class metatable without the entries
// scripts must not reach, missing keys raising the non-readable error) while the class has no
// getters, so a method lookup takes no function call; from the first getter on it is one of the
// read functions above, which also find the getters.
//
// Stores the key and value on top of the stack (left there) into the method table of the class
// metatable at `mt`, as Scope stores them into the metatable itself.
void copyToMethodTable(lua_State* L, int mt);
// Brings the method table of the class metatable at `mt` up to date with it and picks the values'
// "__index" (also in the metatable without "__gc" of `record`, which may be null); an "__index" a
// class binds itself stays.
void refreshClassIndex(lua_State* L, int mt, const ClassRecord* record);

// Whether the values of every class of the VM, those bound already and those bound later, read
// their fields through the native read function (`interpreted`) or the script one.
void setInterpretedReads(lua_State* L, bool interpreted);

// When the function at `index` is a class's native read function, pushes the getter it last ran
// (which is the one running, when the read function is) and returns true; false, with nothing
// pushed, otherwise.
[[nodiscard]] bool pushRunningGetter(lua_State* L, int index);

// Creates the class table "class_" + `name` and leaves it on the stack.
void pushNewClassTable(lua_State* L, const char* name);

}  // namespace krlb::detail
