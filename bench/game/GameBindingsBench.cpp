// What a script pays to read a game object's position for the moment: `temp_position` (a const view
// of one of four shared vectors) against `position` (a new vector value each read), in one VM with
// the game's bindings and the JIT on, as the program runs. Besides the times ("bound_ns" for
// temp_position, "plain_ns" for position) and their ratio ("ratio"), each run reports the script
// heap that each read leaves behind with the collector stopped ("temp_bytes", "position_bytes"):
// the ring's reads are to leave none.

#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "bench/support/ScriptLoops.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/lua/ValueTypeBindings.h"
#include "engine/math/Vector3.h"
#include "game/GameBindings.h"
#include "krlb/Krlb.h"

namespace {

constexpr int kOps = 1000;

struct Scene {
    engine::hydra::World world;
    engine::hydra::GameObjectHandle object;

    Scene() {
        world.initialize();
        world.created();
        object = world.createGameObject();
        object.get()->ensureTransform()->setLocalPosition(Vector3<float>(1.0F, 2.0F, 3.0F));
    }
};

double heapBytes(lua_State* L) {
    return lua_gc(L, LUA_GCCOUNT, 0) * 1024.0 + lua_gc(L, LUA_GCCOUNTB, 0);
}

// The heap one run of the loop leaves behind, per read; -1 when the loop's sum is wrong.
double bytesPerRead(lua_State* L, const kr::bench::ScriptLoop& loop) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCSTOP, 0);
    const double before = heapBytes(L);
    const bool ok = loop.run(kOps);
    const double after = heapBytes(L);
    lua_gc(L, LUA_GCRESTART, 0);
    return ok ? (after - before) / kOps : -1.0;
}

void BM_TemporaryPositionRead(benchmark::State& state) {
    const Scene scene;
    lua_State* const L = luaL_newstate();
    luaL_openlibs(L);
    (void)krlb::setTraceCompiler(L, true);
    // The vectors are the script state's own classes, which the game's root leaves to it.
    engine::lua::registerValueTypeBindings(L);
    game::registerGameBindings(L);
    krlb::push(L, scene.object);
    lua_setglobal(L, "o");
    const kr::bench::ScriptLoop temporary(L, "s = s + o.temp_position.x", kOps);
    const kr::bench::ScriptLoop fresh(L, "s = s + o.position.x", kOps);
    if (!temporary.compiled() || !fresh.compiled()) {
        state.SkipWithError("a loop did not compile");
    } else {
        kr::bench::compareBoundAndPlain(
            state, kOps, [&] { return temporary.run(kOps); }, [&] { return fresh.run(kOps); });
        state.counters["temp_bytes"] = bytesPerRead(L, temporary);
        state.counters["position_bytes"] = bytesPerRead(L, fresh);
    }
    lua_close(L);
}

}  // namespace

// Interference from other work only ever adds time: the benchmark repeats, and the median of its
// repetitions is the figure to read.
BENCHMARK(BM_TemporaryPositionRead)->Repetitions(5)->MinTime(0.05)->ReportAggregatesOnly(true);
