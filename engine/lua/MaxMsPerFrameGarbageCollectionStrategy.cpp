#include "engine/lua/MaxMsPerFrameGarbageCollectionStrategy.h"

#include <lua.hpp>

#include "engine/core/Timer.h"
#include "engine/lua/LuaState.h"

namespace engine::lua {

void MaxMsPerFrameGarbageCollectionStrategy::activate(LuaState& state) {
    lua_gc(state.state(), LUA_GCSTOP, 0);
}

void MaxMsPerFrameGarbageCollectionStrategy::step(LuaState& state, float /*dt*/) {
    lua_State* const L = state.state();
    double t0 = timer::getTime();
    double spent = 0.0;
    // NaN stays NaN, which no time is within: one step.
    const double budget = max_ms > kMaxSecondsPerFrame ? kMaxSecondsPerFrame : max_ms;
    do {
        lua_gc(L, LUA_GCSTEP, cycles_per_step);
        const double t = timer::getTime();
        spent += t - t0;
        t0 = t;
    } while (spent <= budget);
    lua_gc(L, LUA_GCSTOP, 0);
}

}  // namespace engine::lua
