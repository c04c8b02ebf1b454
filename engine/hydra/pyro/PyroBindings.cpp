/*
 * Lets Lua scripts control Pyro emitters, the files they are created from and the component that
 * shows them. Two registration functions bind the component classes and the resource classes
 * separately, and each bound name leads to a small function or an accessor pair of the emitter.
 * Those functions read arguments from the Lua stack, call one method of the C++ object and return
 * how many results they pushed. Values are converted on the way in: integers are truncated from
 * floats, and booleans follow Lua's own truth rule.
 */
#include "engine/hydra/pyro/PyroBindings.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <lua.hpp>

#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/RenderComponent.h"
#include "engine/hydra/pyro/PyroComponentSystem.h"
#include "engine/hydra/pyro/PyroEmitterRenderComponent.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/pyro/PyroEmitter.h"
#include "engine/pyro/PyroFileResource.h"
#include "engine/resources/Resource.h"
#include "krlb/ClassBinder.h"
#include "krlb/Error.h"
#include "krlb/Stack.h"
#include "krlb/Wrap.h"

namespace engine::hydra::pyro {

namespace {

using engine::pyro::PyroEmitter;
using engine::pyro::PyroFileResource;
using hydra::detail::argument;
using hydra::detail::self;

// Script numbers are floats; an int is the number truncated toward zero, and a value outside the
// int range (or not a number) is taken at the nearest end, 0 for NaN.
std::int32_t truncatedInt(lua_State* L, int index) {
    // Works in double, which holds both int limits exactly, while a float cannot represent
    // 2147483647. So -3.7 becomes -3, and 3000000000 ends at 2147483647.
    const double value = std::trunc(static_cast<double>(krlb::Stack<float>::get(L, index)));
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for values an int cannot hold. Infinities are caught by the comparisons.
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

bool truth(lua_State* L, int index) {
    // Only nil, false and a missing argument count as false. The number 0 and the empty string are
    // true in Lua, so assigning 0 to a flag switches it on.
    return lua_toboolean(L, index) != 0;
}

// --- PyroEmitterRenderComponent

int getComponentEmitter(lua_State* L) {
    krlb::push(L, argument<const PyroEmitterRenderComponent>(L, 1).getEmitter());
    return 1;
}

// nil clears; anything but a shared emitter is refused.
int setComponentEmitter(lua_State* L) {
    PyroEmitterRenderComponent& component = self<PyroEmitterRenderComponent>(L);
    // The value is read as a shared pointer, so the component is handed shared ownership and not a
    // bare address.
    component.setEmitter(krlb::Stack<std::shared_ptr<PyroEmitter>>::get(L, 2));
    return 0;
}

int getImportant(lua_State* L) {
    lua_pushboolean(L, argument<const PyroEmitterRenderComponent>(L, 1).isImportant() ? 1 : 0);
    return 1;
}

int setImportant(lua_State* L) {
    self<PyroEmitterRenderComponent>(L).setImportant(truth(L, 2));
    return 0;
}

// Exactly a writable component and one or two strings (numbers are not strings here).
int setEmitterFromFile(lua_State* L) {
    const int count = lua_gettop(L);
    // Compares the raw type because lua_isstring would accept numbers as well.
    const auto isString = [L](int i) { return lua_type(L, i) == LUA_TSTRING; };
    // The count includes the component itself, so 2 means one string and 3 means two. An extra
    // argument is refused, even a trailing nil.
    if ((count != 2 && count != 3) || !krlb::is<PyroEmitterRenderComponent&>(L, 1) || !isString(2) ||
        (count == 3 && !isString(3))) {
        // The lines below rely on this call not returning, since they use the arguments without
        // checking them again.
        krlb::noMatchingOverload(L);
    }
    PyroEmitterRenderComponent& component = self<PyroEmitterRenderComponent>(L);
    const std::string uri = lua_tostring(L, 2);
    if (count == 2) {
        component.setEmitterFromFile(uri);
    } else {
        component.setEmitterFromFile(uri, lua_tostring(L, 3));
    }
    return 0;
}

// --- PyroFileResource

int getEmitterCount(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(argument<const PyroFileResource>(L, 1).getEmitterCount()));
    return 1;
}

// nil outside 0 to count - 1.
int getEmitterName(lua_State* L) {
    const PyroFileResource& file = argument<const PyroFileResource>(L, 1);
    // Indices start at 0, unlike Lua's own sequences. Truncation happens before the range check,
    // so 1.9 asks for entry 1, and both -0.5 and NaN ask for entry 0.
    const std::optional<std::string> name = file.getEmitterName(truncatedInt(L, 2));
    if (name) {
        // Pushed with its length, so a zero byte inside the name does not cut it short.
        lua_pushlstring(L, name->data(), name->size());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// A name that is neither a string nor a number gives nil.
int createEmitter(lua_State* L) {
    PyroFileResource& file = self<PyroFileResource>(L);
    // The type is checked before the conversion because lua_tolstring returns null for other
    // types, and a std::string must not be built from null.
    const int type = lua_type(L, 2);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        lua_pushnil(L);
        return 1;
    }
    std::size_t length = 0;
    // A number is turned into its text, so 12 looks up the emitter named "12". Lua changes the
    // stack slot itself into that string.
    const char* const text = lua_tolstring(L, 2, &length);
    krlb::push(L, file.createEmitter(std::string(text, length)));
    return 1;
}

// --- PyroEmitter

int emitterName(lua_State* L) {
    // The local string keeps the characters valid until Lua has made its own copy.
    const std::string name = argument<const PyroEmitter>(L, 1).getName();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int getClock(lua_State* L) {
    lua_pushnumber(L, argument<const PyroEmitter>(L, 1).getClock());
    return 1;
}

int setClock(lua_State* L) {
    self<PyroEmitter>(L).setClock(krlb::Stack<float>::get(L, 2));
    return 0;
}

int getAllowNewParticles(lua_State* L) {
    lua_pushboolean(L, argument<const PyroEmitter>(L, 1).getAllowNewParticles() ? 1 : 0);
    return 1;
}

int setAllowNewParticles(lua_State* L) {
    self<PyroEmitter>(L).setAllowNewParticles(truth(L, 2));
    return 0;
}

int getReferenceFrame(lua_State* L) {
    // Scripts see the enum as its plain number, converted through an unsigned integer.
    lua_pushnumber(L, static_cast<lua_Number>(
                          static_cast<std::uint32_t>(argument<const PyroEmitter>(L, 1).getReferenceFrame())));
    return 1;
}

int setReferenceFrame(lua_State* L) {
    // Takes the frame as a number again, with fractions dropped: 1.9 is passed on as 1.
    self<PyroEmitter>(L).setReferenceFrame(truncatedInt(L, 2));
    return 0;
}

int getContainerRadius(lua_State* L) {
    lua_pushnumber(L, argument<const PyroEmitter>(L, 1).getContainerRadius());
    return 1;
}

int getVolumetric(lua_State* L) {
    lua_pushboolean(L, argument<const PyroEmitter>(L, 1).isVolumetric() ? 1 : 0);
    return 1;
}

int getFinished(lua_State* L) {
    lua_pushboolean(L, argument<const PyroEmitter>(L, 1).isFinished() ? 1 : 0);
    return 1;
}

int getDeltaTimeFactor(lua_State* L) {
    lua_pushnumber(L, argument<const PyroEmitter>(L, 1).getDeltaTimeFactor());
    return 1;
}

int setDeltaTimeFactor(lua_State* L) {
    // Passed on as given; a limit on the factor, if wanted, does not belong to this layer.
    self<PyroEmitter>(L).setDeltaTimeFactor(krlb::Stack<float>::get(L, 2));
    return 0;
}

int getIgnoresOrientation(lua_State* L) {
    lua_pushboolean(L, argument<const PyroEmitter>(L, 1).getIgnoresOrientation() ? 1 : 0);
    return 1;
}

int setIgnoresOrientation(lua_State* L) {
    self<PyroEmitter>(L).setIgnoresOrientation(truth(L, 2));
    return 0;
}

int destroyEmitter(lua_State* L) {
    self<PyroEmitter>(L).destroy();
    return 0;
}

}  // namespace

void registerPyroComponentBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    (void)hydra::detail::bindClass<PyroComponentSystem>(L, "PyroComponentSystem");
    // RenderComponent may have been bound earlier, and binding it here again is avoided. If it is
    // not there yet, it is bound without members of its own, ahead of the emitter component.
    if (!krlb::isBound<RenderComponent>(L)) {
        (void)hydra::detail::bindClass<RenderComponent>(L, "RenderComponent");
    }
    hydra::detail::bindClass<PyroEmitterRenderComponent>(L, "PyroEmitterRenderComponent")
        .getter("emitter", krlb::guard<&getComponentEmitter>)
        .setter("emitter", krlb::guard<&setComponentEmitter>)
        .getter("is_important", krlb::guard<&getImportant>)
        .setter("is_important", krlb::guard<&setImportant>)
        .method("setEmitterFromFile", krlb::guard<&setEmitterFromFile>);
}

void registerPyroResourceBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    // The same check as for RenderComponent: an existing Resource binding is left alone, and a
    // bare one is made before the file class otherwise.
    if (!krlb::isBound<Resource>(L)) {
        (void)krlb::ClassBinder<Resource>(L, "Resource");
    }
    krlb::ClassBinder<PyroFileResource>(L, "PyroFileResource")
        .method("getEmitterCount", krlb::guard<&getEmitterCount>)
        .method("getEmitterName", krlb::guard<&getEmitterName>)
        .method("createEmitter", krlb::guard<&createEmitter>);
    // Name, container radius, volumetric and finished have a getter only, so scripts can read but
    // not assign them. Position, air vector and the two colours are bound as accessor pairs, which
    // sends assignments through the emitter's setters.
    krlb::ClassBinder<PyroEmitter>(L, "PyroEmitter")
        .getter("name", krlb::guard<&emitterName>)
        .getter("clock", krlb::guard<&getClock>)
        .setter("clock", krlb::guard<&setClock>)
        .getter("allow_new_particles", krlb::guard<&getAllowNewParticles>)
        .setter("allow_new_particles", krlb::guard<&setAllowNewParticles>)
        // Vector and colour reads are references into the emitter that keep it alive.
        .property<&PyroEmitter::getPosition, &PyroEmitter::setPosition>("position")
        .getter("reference_frame", krlb::guard<&getReferenceFrame>)
        .setter("reference_frame", krlb::guard<&setReferenceFrame>)
        .getter("container_radius", krlb::guard<&getContainerRadius>)
        .getter("is_volumetric", krlb::guard<&getVolumetric>)
        .getter("is_finished", krlb::guard<&getFinished>)
        .property<&PyroEmitter::getAirVector, &PyroEmitter::setAirVector>("air_vector")
        .property<&PyroEmitter::getColor, &PyroEmitter::setColor>("color")
        .property<&PyroEmitter::getParticleTint, &PyroEmitter::setParticleTint>("particle_tint")
        .getter("delta_time_factor", krlb::guard<&getDeltaTimeFactor>)
        .setter("delta_time_factor", krlb::guard<&setDeltaTimeFactor>)
        .getter("ignores_orientation", krlb::guard<&getIgnoresOrientation>)
        .setter("ignores_orientation", krlb::guard<&setIgnoresOrientation>)
        .method("destroy", krlb::guard<&destroyEmitter>);
}

}  // namespace engine::hydra::pyro
