#include "engine/lua/bindings/ScriptStateBindings.h"

#include <cstdint>
#include <string>

#include "engine/core/Random.h"
#include "engine/lua/LuaManagedGarbageCollectionStrategy.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaStateGarbageCollectionStrategy.h"
#include "engine/lua/MaxCyclesPerSecondGarbageCollectionStrategy.h"
#include "engine/lua/MaxMsPerFrameGarbageCollectionStrategy.h"
#include "engine/lua/bindings/BindingConventions.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using Strategy = LuaStateGarbageCollectionStrategy;
using Managed = LuaManagedGarbageCollectionStrategy;
using CyclesPerSecond = MaxCyclesPerSecondGarbageCollectionStrategy;
using MsPerFrame = MaxMsPerFrameGarbageCollectionStrategy;

// Scripts give the budget in milliseconds; the strategy keeps seconds.
double maxMs(const MsPerFrame& strategy) {
    return strategy.max_ms * 1000.0;
}
void setMaxMs(MsPerFrame& strategy, double ms) {
    strategy.max_ms = ms * 0.001;
}

LuaState* scriptState() {
    return &LuaState::instance();
}

// The state owns what it is handed: only a strategy the script owns can be pushed, once.
std::int32_t pushStrategy(lua_State* L, LuaState& state, Strategy& /*strategy*/) {
    return state.pushGarbageCollectionStrategy(adopt<Strategy>(L, 2, "LuaStateGarbageCollectionStrategy"));
}

// The state runs on its top strategy; with none left nothing would pace the collector, which every
// strategy stops.
void eraseStrategy(lua_State* L, LuaState& state, std::int32_t id) {
    if (state.garbageCollectionStrategyCount() == 1 && state.getGarbageCollectionStrategy(id) != nullptr) {
        krlb::raise(L, "LuaState::eraseGarbageCollectionStrategy - the last strategy cannot be erased");
    }
    state.eraseGarbageCollectionStrategy(id);
}

Strategy* strategyWithId(const LuaState& state, std::int32_t id) {
    return state.getGarbageCollectionStrategy(id);
}

// ---- random

engine::random unseeded() {
    return {};
}
engine::random seeded(std::int32_t seed) {
    return engine::random(static_cast<std::uint32_t>(seed));
}

void seedWith(engine::random& generator, std::int32_t value) {
    generator.seed(static_cast<std::uint32_t>(value));
}

// a + (draw mod (b - a + 1)), the remainder taking the sign of the draw. The range is counted in 64
// bits, so that bounds far apart do not overflow it.
std::int32_t integer(lua_State* L, engine::random& generator, std::int32_t a, std::int32_t b) {
    if (b < a) {
        krlb::raise(L, "random::integer - the upper bound " + std::to_string(b) +
                           " is below the lower bound " + std::to_string(a));
    }
    const std::int64_t range = static_cast<std::int64_t>(b) - a + 1;
    return static_cast<std::int32_t>(a + static_cast<std::int64_t>(generator.draw()) % range);
}

// a + (b - a) * (draw * 2^-31), all in 32-bit floats.
float real(engine::random& generator, float a, float b) {
    constexpr float kTwoToMinus31 = 4.656612873077392578125e-10F;
    const float unit = static_cast<float>(generator.draw()) * kTwoToMinus31;
    return unit * (b - a) + a;
}

}  // namespace

void registerScriptStateBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    const krlb::Scope root(krlb::globals(L));
    (void)krlb::defineClass<Strategy>(root, "LuaStateGarbageCollectionStrategy");
    krlb::defineClass<Managed, Strategy>(root, "LuaManagedGarbageCollectionStrategy")
        .constructor<>()
        .property<&Managed::gc_pause>("gc_pause")
        .property<&Managed::step_mul>("step_mul");
    krlb::defineClass<CyclesPerSecond, Strategy>(root, "MaxCyclesPerSecondGarbageCollectionStrategy")
        .constructor<>()
        .property<&CyclesPerSecond::cycles_per_second>("cycles_per_second");
    krlb::defineClass<MsPerFrame, Strategy>(root, "MaxMsPerFrameGarbageCollectionStrategy")
        .constructor<>()
        .property<&maxMs, &setMaxMs>("max_ms")
        .property<&MsPerFrame::cycles_per_step>("cycles_per_step");

    krlb::defineClass<LuaState>(root, "LuaState")
        .defStatic<&scriptState>("get")
        .method<&pushStrategy>("pushGarbageCollectionStrategy")
        .method<&eraseStrategy>("eraseGarbageCollectionStrategy")
        .method<&strategyWithId>("getGarbageCollectionStrategy");

    using krlb::Factory;
    krlb::defineClass<engine::random>(root, "random")
        .constructor(krlb::overloads<Factory<&unseeded>, Factory<&seeded, std::int32_t>>)
        .method<&seedWith>("seed")
        .method<&integer>("integer")
        .method<&real>("real");
}

}  // namespace engine::lua
