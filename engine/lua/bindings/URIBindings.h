#pragma once
// Script class of asset addresses: URI (made empty, from a text split at its first "://", or from
// a scheme and a path; its text, scheme, path, extension and validity). The engine binding root
// runs this first of the module binders: the resource, texture and audio classes give and take
// URIs.

#include <lua.hpp>

namespace engine::lua {

void registerURIBindings(lua_State* L);

}  // namespace engine::lua
