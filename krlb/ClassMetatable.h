#pragma once
// The tables every bound class gets in a VM, and the functions that give object values their
// behaviour when scripts read, write, compare and collect them.
//
// Field reads and writes of object values are small script functions (one per class) rather than
// native ones, so that the VM's compiler can follow a method lookup or a property read into the
// native function it ends in; only the error paths call back into native code.

#include <lua.hpp>

namespace krlb::detail {

// Creates the class metatable of `name` with its standard fields (registry field `name`) and
// leaves it on the stack. False, with nothing pushed, when the registry already has that field.
[[nodiscard]] bool pushNewClassMetatable(lua_State* L, const char* name);
// Creates the class table "class_" + `name` and leaves it on the stack.
void pushNewClassTable(lua_State* L, const char* name);

}  // namespace krlb::detail
