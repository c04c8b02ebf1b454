#pragma once
// A renderer executing a recorded frame of draws, timed alone and against the same GL calls made
// directly, for every renderer benchmark alike. `setup` is the benchmark's GL set-up (null when
// there is no context), `record(batch, setup, draws)` records the frame, `direct(setup, draws)`
// makes its calls without the renderer.

#include <benchmark/benchmark.h>

#include "bench/support/Alternating.h"

namespace kr::bench {

template <class Renderer, class Batch, class Setup, class Record>
void timeRendererFrame(benchmark::State& state, const Setup* setup, Record&& record) {
    if (setup == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const int draws = static_cast<int>(state.range(0));
    Renderer renderer;
    Batch batch;
    record(batch, *setup, draws);
    for (auto _ : state) {
        renderer.execute(batch);
    }
    state.SetItemsProcessed(state.iterations() * draws);
}

// "renderer_ratio" is the renderer's time over the direct calls'.
template <class Renderer, class Batch, class Setup, class Record, class Direct>
void compareRendererFrame(benchmark::State& state, const Setup* setup, Record&& record, Direct&& direct) {
    if (setup == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const int draws = static_cast<int>(state.range(0));
    Renderer renderer;
    Batch batch;
    record(batch, *setup, draws);
    const AlternatingTimes times = alternate(
        state, [&] { direct(*setup, draws); }, [&] { renderer.execute(batch); });
    state.counters["renderer_ratio"] = times.second / times.first;
    state.counters["direct_ns_per_draw"] =
        times.first * 1e9 / static_cast<double>(state.iterations() * draws);
}

}  // namespace kr::bench
