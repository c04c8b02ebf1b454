#pragma once
// Script classes of input events: InputEvent (id, duration, the script's own table), FrameEvent,
// NormalizedScreenLocationEvent (the normalised location), TouchEvent (type, previous location, taps
// and the touch-type constants) and InputEventSet (iteration in id order, size, emptiness, erase).
// The engine binding root runs this after the textures.

#include <lua.hpp>

namespace engine::lua {

void registerInputBindings(lua_State* L);

}  // namespace engine::lua
