#pragma once
// The script classes of materials: MaterialProperties (a material's render state, a view of the
// material's own record that reads as gone with it), Material (its clone, its properties, the
// preset URIs and render-state constants) and MaterialBinding (an object's two texture units and its
// named shader constants). They join the resource classes, after Resource, which this binder binds
// first when no binder has yet.

struct lua_State;

namespace engine::lua {

void registerMaterialBindings(lua_State* L);

}  // namespace engine::lua
