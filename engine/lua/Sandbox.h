#pragma once
// The native half of the script sandbox: library functions that scripts keep, replaced by forms
// that cannot crash, hang or escape the program.
//
//   loadstring         loads text only: the VM does not verify compiled chunks, and a crafted one
//                      (string.dump and a few edits) corrupts memory.
//   coroutine.resume   count against the nesting limit: every resume nests native frames, and a
//   coroutine.wrap     deep enough nest overflows the native stack.
//   xpcall             passes the error of a call stopped at its time budget by the script's
//                      handler, which would run where no hook can stop it.
//   string.find, string.match, string.gmatch, string.gsub
//                      match with a bound on the work (PatternMatcher), so that a backtracking
//                      pattern stops at the time budget; gsub's replacement functions and tables
//                      count against the nesting limit.
//   table.insert, table.concat, string.rep, unpack
//                      refuse counts beyond 32 bits (which the VM's own forms wrap silently) and
//                      sizes that the heap cap could never hold: their loops run in native code,
//                      where the time budget cannot stop them.
//
// Everything else of the standard libraries the sandbox keeps is unchanged.

#include <cstddef>
#include <string>

#include <lua.hpp>

namespace engine::lua {

// Replaces the functions above in the VM's libraries (base, string and coroutine must be open).
// False, with the VM's message in `error`, when that fails.
[[nodiscard]] bool installSandbox(lua_State* L, std::string& error);

// Loads `size` bytes of script text as a chunk named `chunkName` (as luaL_loadbuffer names it) and
// keeps it out of the JIT compiler; a compiled chunk is refused. 0 and the function on the stack,
// or the status and the message, as luaL_loadbuffer.
[[nodiscard]] int loadText(lua_State* L, const char* data, std::size_t size, const char* chunkName);

// Keeps the function at `index` and every function defined inside it out of the JIT compiler:
// compiled traces never see the time-budget hook, and code of unverified origin must stay
// stoppable. Nothing happens when the VM's limits let unverified code compile
// (ScriptLimits::compile_unverified).
void keepInterpreted(lua_State* L, int index);

}  // namespace engine::lua
