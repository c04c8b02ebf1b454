#pragma once
// The script classes of the actor cameras: "Camera" (no constructor: scripts make one of the two kinds),
// "OrthographicCamera" and "PerspectiveCamera", after the actors, whose "ActorBase" is their base.

#include <lua.hpp>

namespace engine::lua {

void registerCameraBindings(lua_State* L);

}  // namespace engine::lua
