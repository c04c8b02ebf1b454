#pragma once
// Script classes of the geometry value types: Plane, Ray, Box, AABB and OBB2D. They take and return
// the vector classes of the value-type bindings, which must be bound first. The game's binding root
// calls this during binding registration.

#include <lua.hpp>

namespace engine::lua {

void registerGeometryBindings(lua_State* L);

}  // namespace engine::lua
