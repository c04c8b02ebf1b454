/*
 * Makes the legacy particle emitter and its system available to Lua scripts. After
 * registerLegacyParticleBindings has bound both classes, a script's reads, writes and calls land
 * either in the small functions below or directly in the emitter's data members. The functions
 * take the emitter from stack index 1 and a value from index 2. Options whose change has a
 * consequence go through the emitter's setters, while the others are stored as plain values.
 */
#include "engine/hydra/legacy/LegacyParticleBindings.h"

#include <stdexcept>

#include <lua.hpp>

#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/legacy/ParticleSystemComponent.h"
#include "engine/hydra/legacy/ParticleSystemComponentSystem.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "krlb/ClassBinder.h"
#include "krlb/Error.h"
#include "krlb/Stack.h"
#include "krlb/Wrap.h"

namespace engine::hydra::legacy {

namespace {

using hydra::detail::argument;
using hydra::detail::self;
using Emitter = ParticleSystemComponent;

int getMaxParticles(lua_State* L) {
    lua_pushnumber(L, argument<const Emitter>(L, 1).getMaxParticles());
    return 1;
}

int setMaxParticles(lua_State* L) {
    // Goes through the setter because the mesh has to be resized along with the count; storing the
    // number alone would leave the mesh at its old capacity.
    self<Emitter>(L).setMaxParticles(krlb::Stack<std::int32_t>::get(L, 2));
    return 0;
}

int getLifetime(lua_State* L) {
    // Gives the configured lifetime, not what is left of it: while an explosion counts down,
    // scripts keep reading the value they set.
    lua_pushnumber(L, argument<const Emitter>(L, 1).getLifetime());
    return 1;
}

int setLifetime(lua_State* L) {
    self<Emitter>(L).setLifetime(krlb::Stack<float>::get(L, 2));
    return 0;
}

// An inverted range is refused with an error; the range stays as it was.
void setSpawnRange(Emitter& emitter, const Vector2<int>& range) {
    // Equal bounds pass, so (5, 5) asks for bursts of exactly five.
    if (!emitter.setParticlesPerSpawnRange(range)) {
        throw std::invalid_argument("particles_per_spawn_range: the maximum is below the minimum");
    }
}

int clearScaleRanges(lua_State* L) {
    self<Emitter>(L).clearScaleRanges();
    return hydra::detail::noResult(L);
}

int addScaleRange(lua_State* L) {
    Emitter& emitter = self<Emitter>(L);
    // The range is copied into the emitter's list, so a script can change or reuse its vector
    // afterwards without altering ranges already added.
    emitter.addScaleRange(argument<const Vector2<float>>(L, 2));
    return hydra::detail::noResult(L);
}

int clearColorRanges(lua_State* L) {
    self<Emitter>(L).clearColorRanges();
    return hydra::detail::noResult(L);
}

int addColorRange(lua_State* L) {
    Emitter& emitter = self<Emitter>(L);
    emitter.addColorRange(argument<const Color<float>>(L, 2));
    return hydra::detail::noResult(L);
}

}  // namespace

void registerLegacyParticleBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    (void)hydra::detail::bindClass<ParticleSystemComponentSystem>(L, "ParticleSystemComponentSystem");
    // Members bound by address are written without a check or side effect: a shape other than 0,
    // for example, is stored as it is and treated as a cone when particles spawn.
    hydra::detail::bindClass<Emitter>(L, "ParticleSystemComponent")
        .constant("Sphere", Emitter::Sphere)
        .constant("Cone", Emitter::Cone)
        .getter("max_particles", krlb::guard<&getMaxParticles>)
        .setter("max_particles", krlb::guard<&setMaxParticles>)
        .getter("lifetime", krlb::guard<&getLifetime>)
        .setter("lifetime", krlb::guard<&setLifetime>)
        .property<&Emitter::getParticlesPerSpawnRange, &setSpawnRange>("particles_per_spawn_range")
        .property<&Emitter::particle_size>("particle_size")
        .property<&Emitter::explosion>("explosion")
        .property<&Emitter::shape>("shape")
        .property<&Emitter::lifetime_range>("lifetime_range")
        .property<&Emitter::spawn_frequency_range>("spawn_frequency_range")
        .property<&Emitter::speed_range>("speed_range")
        .property<&Emitter::acceleration_range_x>("acceleration_range_x")
        .property<&Emitter::acceleration_range_y>("acceleration_range_y")
        .property<&Emitter::position_range>("position_range")
        .property<&Emitter::initial_rotation_range>("initial_rotation_range")
        .property<&Emitter::rotation_speed_range>("rotation_speed_range")
        .property<&Emitter::spawn_rectangle_size>("spawn_rectangle_size")
        .property<&Emitter::cone_angle_range>("cone_angle_range")
        .property<&Emitter::follow_system>("follow_system")
        .method("clearScaleRanges", krlb::guard<&clearScaleRanges>)
        .method("addScaleRange", krlb::guard<&addScaleRange>)
        .method("clearColorRanges", krlb::guard<&clearColorRanges>)
        .method("addColorRange", krlb::guard<&addColorRange>);
}

}  // namespace engine::hydra::legacy
