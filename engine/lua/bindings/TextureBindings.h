#pragma once
// Script classes of textures: TextureAnimationState (a copy of where an animation is),
// TextureAnimation (the player of an animated texture: its state, reset, pause, resume, speed),
// RenderTarget (whether it was drawn this frame, the texture it draws into) and TextureResource
// (TextureResource.load, the animation, wrap and filter of this use, the options' mipmaps and
// format, the sizes, and the format, wrap and filter constants). The engine binding root runs this
// after the meshes.

#include <lua.hpp>

namespace engine::lua {

void registerTextureBindings(lua_State* L);

}  // namespace engine::lua
