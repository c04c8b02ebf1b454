#pragma once
// The VM's trace compiler, and the binding's choice of read functions that goes with it.

#include <lua.hpp>

namespace krlb {

// Turns the trace compiler of the VM of `L` on or off and gives the values of every bound class
// the field read function that suits it: one the compiler can follow while it is on, one that
// costs a single call per read while everything runs interpreted. False when the compiler could
// not be turned on (a VM built without it, or a processor it does not support); the reads are
// then the interpreted ones. A VM nobody asked about reads as a compiled one does.
bool setTraceCompiler(lua_State* L, bool on);

}  // namespace krlb
