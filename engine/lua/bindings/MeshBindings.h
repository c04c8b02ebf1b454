#pragma once
// Script classes of meshes: MeshResource (with the URI text of the builtin cube), VertexDescription
// (parsed from layout text, and the three predefined layouts), DynamicMeshVertex (a vertex record
// copied in and out as v3f, colorf and v2f) and DynamicMeshResource (DynamicMeshResource.load, the
// URI text that makes a new one, reset, add, clear, flush and the primitive-type constants). The
// engine binding root runs this after the resources.

#include <lua.hpp>

namespace engine::lua {

void registerMeshBindings(lua_State* L);

}  // namespace engine::lua
