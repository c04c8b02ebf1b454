/*
 * Switches LuaJIT's engine mode, then selects interpreted field reads unless the compiler really
 * came on.
 */
#include "krlb/TraceCompiler.h"

#include "krlb/ClassMetatable.h"

namespace krlb {

bool setTraceCompiler(lua_State* L, bool on) {
    const bool done = luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | (on ? LUAJIT_MODE_ON : LUAJIT_MODE_OFF)) != 0;
    detail::setInterpretedReads(L, !(on && done));
    return done;
}

}  // namespace krlb
