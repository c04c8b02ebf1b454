#pragma once
// Script classes of the resource manager and what it hands out: the signals, Resource (its handle
// and URI), ResourceGroup, MaterialProperties and Material (with Material.load), Resources (load by
// URI and class with a parameter table, unload by group, pattern, URI or resource, the groups and
// the clean-ups), GPUProgramResource and ShaderMaterialBuilder. Resources reach scripts as shared
// holders: a script's value keeps its resource alive, and unloading only takes the resource out of
// the manager. The engine binding root runs this right after the URIs; the meshes and textures bind
// on its Resource.

#include <lua.hpp>

namespace engine::lua {

void registerResourceBindings(lua_State* L);

}  // namespace engine::lua
