#pragma once
// The particle effects' script classes. Both run after the entity core's bindings (whose Component
// and ComponentSystem they extend), on every initialisation of the script state:
// registerPyroComponentBindings binds "PyroComponentSystem" and "PyroEmitterRenderComponent",
// registerPyroResourceBindings "PyroFileResource" and "PyroEmitter". Each binds the base it needs
// ("RenderComponent", "Resource") when nothing bound it before.
//
// Scripts hold emitters by shared pointer: an emitter lives while a script value or a component holds
// it. Vector and colour reads of an emitter are references into it that keep it alive.

struct lua_State;

namespace engine::hydra::pyro {

void registerPyroComponentBindings(lua_State* L);
void registerPyroResourceBindings(lua_State* L);

}  // namespace engine::hydra::pyro
