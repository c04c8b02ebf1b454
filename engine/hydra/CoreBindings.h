#pragma once

#include <lua.hpp>

namespace engine::hydra {

// "ComponentSystem", "DefaultComponentSystem", "Component", the behaviours, "TimerComponent" and
// "ComponentHandle".
void registerCoreBindings(lua_State* L);

}  // namespace engine::hydra
