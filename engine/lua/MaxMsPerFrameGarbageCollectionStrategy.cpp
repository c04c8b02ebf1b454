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
    // A frame spends at most one whole cycle: scripts set the budget, and past the end of a cycle
    // the steps have nothing left to collect however long the budget is.
    bool finished = false;
    do {
        finished = lua_gc(L, LUA_GCSTEP, cycles_per_step) != 0;
        const double t = timer::getTime();
        spent += t - t0;
        t0 = t;
    } while (!finished && spent <= max_ms);
    lua_gc(L, LUA_GCSTOP, 0);
}

}  // namespace engine::lua
