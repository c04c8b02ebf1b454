// Building and tearing down a scene: N actors spawned under one owner, then destroyed one by one
// and purged. The time should grow with N, not N squared: compare the 20000 row with the 10000 row
// (within 2.5x). The purge of a frame in which nothing died is measured on a tree of N actors; it
// should not grow with N.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/scene/ActorBase.h"
#include "engine/scene/RootGame.h"

namespace {

void BM_SpawnDestroyPurge(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<engine::ActorBase*> actors;
    actors.reserve(count);
    for (auto _ : state) {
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
    state.SetItemsProcessed(state.iterations() * state.range(0));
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
BENCHMARK(BM_PurgeWithNothingDestroyed)->Arg(1000)->Arg(20000)->Repetitions(3)->ReportAggregatesOnly(true);
