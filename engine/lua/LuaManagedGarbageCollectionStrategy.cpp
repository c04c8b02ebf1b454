#include "engine/lua/LuaManagedGarbageCollectionStrategy.h"

#include <lua.hpp>

#include "engine/lua/LuaState.h"

namespace engine::lua {

void LuaManagedGarbageCollectionStrategy::activate(LuaState& state) {
    lua_gc(state.state(), LUA_GCRESTART, 0);
}

void LuaManagedGarbageCollectionStrategy::step(LuaState& state, float /*dt*/) {
    lua_State* const L = state.state();
    lua_gc(L, LUA_GCSETPAUSE, gc_pause);
    lua_gc(L, LUA_GCSETSTEPMUL, step_mul);
}

std::int32_t LuaManagedGarbageCollectionStrategy::getGcPause() const {
    return gc_pause;
}

void LuaManagedGarbageCollectionStrategy::setGcPause(std::int32_t pause) {
    gc_pause = pause;
}

std::int32_t LuaManagedGarbageCollectionStrategy::getStepMul() const {
    return step_mul;
}

void LuaManagedGarbageCollectionStrategy::setStepMul(std::int32_t stepMul) {
    step_mul = stepMul;
}

}  // namespace engine::lua
