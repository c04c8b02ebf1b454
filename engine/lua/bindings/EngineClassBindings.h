#pragma once
// Script classes of the engine object (Engine: its frame-time cap, script table, game searches and
// the debug-variables members) and of the debug-variables provider record (DebugVarsProvider). The
// engine binding root runs this after the modules that the engine's members take or give.

#include <lua.hpp>

namespace engine::lua {

void registerEngineClassBindings(lua_State* L);

}  // namespace engine::lua
