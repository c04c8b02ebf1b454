#pragma once

#include <lua.hpp>

namespace engine::hydra {

// Binds every script class of the entity core, bases before subclasses: worlds, game-object
// handles, components and systems, messages, tasks, transforms, the render family and the cameras. Runs once
// per VM, before the first world is made; the engine's own bindings (class_base and Game) come first where
// there are any.
void registerBindings(lua_State* L);

}  // namespace engine::hydra
