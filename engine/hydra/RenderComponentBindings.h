#pragma once

#include <lua.hpp>

namespace engine::hydra {

// The render family's script classes, bases first: the material messages, a ray pick's hit, the
// render component system, Renderable and the render components. Runs after the core classes
// (Component, ComponentSystem, Message) and before the camera classes, whose strategies are
// Renderables.
void registerRenderComponentBindings(lua_State* L);

}  // namespace engine::hydra
