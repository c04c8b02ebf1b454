#pragma once

#include <lua.hpp>

namespace engine::hydra {

// "Transform" (a free-standing transform value) and "TransformComponent".
void registerTransformBindings(lua_State* L);

}  // namespace engine::hydra
