#pragma once
// Script class of the shader-material builder: ShaderMaterialBuilder (a new OpenGL ES 2.0 builder
// per call; copyFrom a render state, a material or a material's URI, named constants, render
// passes, GPU programs loaded from shader files with their option tables and bound to passes by
// vertex layout, and commit). The resource binder runs this last, after GPUProgramResource.

#include <lua.hpp>

namespace engine::lua {

void registerShaderMaterialBuilderBindings(lua_State* L);

}  // namespace engine::lua
