// Building and tearing down a scene: N actors spawned under one owner, then destroyed one by one
// and purged. The time should grow with N, not N squared: "BM_SpawnDestroyScaling" builds 10000
// and 20000 actors in turns and reports the ratio of their times ("ratio", within 2.5x). The purge
// of a frame in which nothing died is measured on a tree of N actors; it should not grow with N.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "bench/support/Alternating.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/RootGame.h"

namespace {

void buildAndTearDown(std::size_t count, std::vector<engine::ActorBase*>& actors) {
    auto root = std::make_unique<engine::RootGame>();
    for (std::size_t i = 0; i < count; ++i) {
        actors.push_back(engine::ActorBase::spawn(root.get(), std::make_unique<engine::ActorBase>()));
    }
    for (engine::ActorBase* actor : actors) {
        actor->destroy();
    }
    root->purgeDestroyed();
    actors.clear();
    engine::ActorBase::deleteWithSubtree(std::move(root));
}

void BM_SpawnDestroyPurge(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<engine::ActorBase*> actors;
    actors.reserve(count);
    for (auto _ : state) {
        buildAndTearDown(count, actors);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Both sizes in turns, so that both see the same machine. Freed memory stays in the process and one
// build of the larger size goes first: otherwise every larger build grows the heap again (the
// smaller one fits in what is left) and the row would time the kernel's page faults, not the tree.
void BM_SpawnDestroyScaling(benchmark::State& state) {
    constexpr std::size_t kSmall = 10000;
    std::vector<engine::ActorBase*> actors;
    actors.reserve(2 * kSmall);
    (void)mallopt(M_TRIM_THRESHOLD, 1 << 30);
    buildAndTearDown(2 * kSmall, actors);
    const kr::bench::AlternatingTimes times = kr::bench::alternate(
        state, [&] { buildAndTearDown(kSmall, actors); }, [&] { buildAndTearDown(2 * kSmall, actors); });
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["ms_10000"] = times.first * 1000 / rounds;
    state.counters["ms_20000"] = times.second * 1000 / rounds;
    state.counters["ratio"] = times.second / times.first;
}

void BM_PurgeWithNothingDestroyed(benchmark::State& state) {
    auto root = std::make_unique<engine::RootGame>();
    engine::ActorBase* const owner =
        engine::ActorBase::spawn(root.get(), std::make_unique<engine::ActorBase>());
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        (void)engine::ActorBase::spawn(i % 2 == 0 ? owner : root.get(),
                                       std::make_unique<engine::ActorBase>());
    }
    for (auto _ : state) {
        root->purgeDestroyed();
    }
    engine::ActorBase::deleteWithSubtree(std::move(root));
}

}  // namespace

BENCHMARK(BM_SpawnDestroyPurge)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SpawnDestroyScaling)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PurgeWithNothingDestroyed)->Arg(1000)->Arg(20000)->Repetitions(3)->ReportAggregatesOnly(true);
