#pragma once
// The script classes of the legacy particle emitter: "ParticleSystemComponentSystem" and
// "ParticleSystemComponent" with its options and the shape constants Sphere and Cone. Part of the
// entity bindings (after Component and ComponentSystem).

struct lua_State;

namespace engine::hydra::legacy {

void registerLegacyParticleBindings(lua_State* L);

}  // namespace engine::hydra::legacy
