#pragma once
// The script class of effect instances, kRXEffectResource: spawning the effect's actor tree once,
// playing, pausing, stopping, seeking and looping it. It joins the resource classes, after Resource,
// which this binder binds first when no binder has yet.

struct lua_State;

namespace engine::lua {

void registerEffectResourceBindings(lua_State* L);

}  // namespace engine::lua
