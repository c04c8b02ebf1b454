// Whether the collector keeps up with scripts that make garbage every frame: 20,000 frames at 60 a
// second, each a call that makes `rate` small tables and drops them, then the frame's collector
// step. Reported per rate: the heap after the last frame and its highs in the first and the last
// thousand frames (the goal: flat, a ratio of 1), and the calls that failed (the heap cap refuses
// them once the collector falls behind), for the default strategy and, as the baseline of the same
// run, the VM's automatic collector.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "engine/lua/LuaManagedGarbageCollectionStrategy.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptLimiter.h"
#include "krlb/Protected.h"

namespace {

using engine::lua::LuaState;
using engine::lua::LuaStateGarbageCollectionStrategy;

constexpr int kFrames = 20000;
constexpr int kWindow = 1000;
constexpr float kFrameTime = 1.0F / 60.0F;
constexpr double kKilobyte = 1024.0;

using StrategyMaker = std::function<std::unique_ptr<LuaStateGarbageCollectionStrategy>()>;

void garbageFrames(benchmark::State& run, const StrategyMaker& strategy) {
    const auto rate = static_cast<lua_Integer>(run.range(0));
    double early = 0;
    double late = 0;
    double last = 0;
    double failed = 0;
    for (auto _ : run) {
        const std::unique_ptr<LuaState> state = LuaState::create();
        if (!state->initialize(false) ||
            !state->executeString("function frame(n) for i = 1, n do local t = { i } end end", 0)) {
            run.SkipWithError("no script state");
            return;
        }
        if (strategy) {
            (void)state->pushGarbageCollectionStrategy(strategy());
        }
        lua_State* const L = state->state();
        const engine::lua::ScriptLimiter* const limiter = engine::lua::ScriptLimiter::of(L);
        std::size_t earlyHigh = 0;
        std::size_t lateHigh = 0;
        int failures = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            lua_getglobal(L, "frame");
            lua_pushinteger(L, rate);
            if (krlb::protectedCall(L, 1, 0, 0) != 0) {
                ++failures;
                lua_pop(L, 1);
            }
            const std::size_t heap = limiter->heapBytes();
            if (frame < kWindow) {
                earlyHigh = std::max(earlyHigh, heap);
            } else if (frame >= kFrames - kWindow) {
                lateHigh = std::max(lateHigh, heap);
            }
            state->updateGarbageCollection(kFrameTime);
        }
        early = static_cast<double>(earlyHigh) / kKilobyte;
        late = static_cast<double>(lateHigh) / kKilobyte;
        last = static_cast<double>(limiter->heapBytes()) / kKilobyte;
        failed = failures;
    }
    run.counters["heap_kb_end"] = last;
    run.counters["high_kb_first_1000"] = early;
    run.counters["high_kb_last_1000"] = late;
    run.counters["late_to_early"] = early > 0 ? late / early : 0;
    run.counters["failed_calls"] = failed;
}

void BM_GarbageFrames_DefaultStrategy(benchmark::State& run) {
    garbageFrames(run, nullptr);
}

void BM_GarbageFrames_AutomaticCollector(benchmark::State& run) {
    garbageFrames(run, [] { return std::make_unique<engine::lua::LuaManagedGarbageCollectionStrategy>(); });
}

}  // namespace

BENCHMARK(BM_GarbageFrames_DefaultStrategy)
    ->Arg(100)
    ->Arg(1200)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarbageFrames_AutomaticCollector)
    ->Arg(100)
    ->Arg(1200)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
