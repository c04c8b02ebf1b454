#pragma once

#include <lua.hpp>

namespace engine::hydra {

// The camera script classes, bases first: the render strategies, the camera system, the render
// passes and the camera components. Runs after the render family (Renderable).
void registerCameraComponentBindings(lua_State* L);

}  // namespace engine::hydra
