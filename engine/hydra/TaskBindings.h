#pragma once

#include <lua.hpp>

namespace engine::hydra {

// "TaskComponentSystem", "TaskComponent" and the task classes, each with its constructor.
void registerTaskBindings(lua_State* L);

}  // namespace engine::hydra
