#include "engine/lua/MaxCyclesPerSecondGarbageCollectionStrategy.h"

#include <algorithm>

#include <lua.hpp>

#include "engine/lua/LuaState.h"

namespace engine::lua {

void MaxCyclesPerSecondGarbageCollectionStrategy::activate(LuaState& state) {
    lua_gc(state.state(), LUA_GCSTOP, 0);
    m_debt.settle(state.state());
}

void MaxCyclesPerSecondGarbageCollectionStrategy::step(LuaState& state, float dt) {
    lua_State* const L = state.state();
    const std::int32_t due = takeDueSteps(dt);
    if (due > 0) {
        // The due steps share the debt; without one it waits for the next frame that has steps.
        const int owed = CollectorDebt::kilobytes(m_debt.owed(L));
        for (std::int32_t i = 0; i < due; ++i) {
            lua_gc(L, LUA_GCSTEP, owed / due + (i < owed % due ? 1 : 0));
        }
        m_debt.settle(L);
    }
    // A collector step re-arms the automatic collector.
    lua_gc(L, LUA_GCSTOP, 0);
}

std::int32_t MaxCyclesPerSecondGarbageCollectionStrategy::takeDueSteps(float dt) {
    accumulator += dt;
    std::int32_t steps = 0;
    // A negative rate would give a negative interval, which the loop below would never use up.
    if (accumulator > 0.0F && cycles_per_second > 0) {
        const float interval = 1.0F / static_cast<float>(cycles_per_second);
        while (accumulator >= interval) {
            if (steps == kMaxStepsPerFrame) {
                accumulator = 0.0F;
                break;
            }
            ++steps;
            accumulator -= interval;
            if (!(accumulator > 0.0F)) {
                break;
            }
        }
    }
    accumulator = std::max(accumulator, 0.0F);
    return steps;
}

}  // namespace engine::lua
