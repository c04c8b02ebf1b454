// Resources::get of a resource that is already loaded, by URI, against the plain hash-map lookup it
// is built on (an unordered_map from URI to shared pointer, found and copied). Each run also counts
// the calls of operator new inside the timed loop: the goal is none.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/Resources.h"
#include "engine/resources/StaticMeshResource.h"

namespace {

// Times repeated lookups of loaded meshes through the resource manager and through a plain hash
// map, counting allocations per lookup. Each benchmark makes its own manager and has it get every
// URI once before timing starts; the loader answers those requests with empty-handed mesh objects
// and never calls the fetch function, so setup needs no files. The timed loops then walk the URI
// list in a circle, and the allocation count taken just before each loop is turned into a
// per-lookup figure after it.
class MeshLoader final : public engine::BasicResourceLoader {
public:
    [[nodiscard]] engine::LoadResult load(engine::Resources& /*resources*/,
                                          const engine::ResourceFetchFunction& /*fetch*/,
                                          const engine::URI& requested, const engine::URI& /*file*/,
                                          const engine::LoadOptions& /*options*/,
                                          const engine::casting::class_info& /*wanted*/) override {
        return {std::make_shared<engine::StaticMeshResource>(this, requested), requested, nullptr, false,
                false};
    }
};

class Manager : public engine::Resources {
public:
    Manager() = default;
};

// Registered by address with each benchmark's manager, and passed as `this` to each mesh it makes;
// static lifetime keeps it alive beyond those local managers.
MeshLoader g_loader;

// `count` meshes loaded, and their URIs to ask for in turn.
std::vector<engine::URI> loadMeshes(Manager& manager, std::int64_t count) {
    manager.addLoader("mesh", engine::MeshResource::staticClassInfo(), &g_loader, 50);
    std::vector<engine::URI> uris;
    for (std::int64_t i = 0; i < count; ++i) {
        // The index keeps the URIs distinct, so i = 7 gives "level/props/mesh_7.mesh" and no
        // request repeats an earlier one.
        uris.emplace_back("assets", "level/props/mesh_" + std::to_string(i) + ".mesh");
        (void)manager.get<engine::MeshResource>(uris.back());
    }
    return uris;
}

// `before` must be read after setup and right before the loop, or loading would be counted too.
// 3000 allocations over 1000 iterations report 3.
void reportAllocations(benchmark::State& state, std::uint64_t before) {
    const std::uint64_t allocations = kr::bench::allocationCount() - before;
    state.counters["allocs_per_get"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void BM_ResourcesGet(benchmark::State& state) {
    Manager manager;
    const auto uris = loadMeshes(manager, state.range(0));
    // Looked up once here, so the loop times only the get.
    const engine::casting::class_info& wanted = engine::MeshResource::staticClassInfo();
    std::size_t next = 0;
    const std::uint64_t before = kr::bench::allocationCount();
    for (auto _ : state) {
        std::shared_ptr<engine::Resource> found =
            manager.get(uris[next], nullptr, nullptr, engine::LoadFlags::kBoth, wanted);
        benchmark::DoNotOptimize(found);
        // Wraps by comparison, keeping a division out of the timed loop: with 1000 URIs, 999 goes
        // to 0; with one, it stays at 0. The list must not be empty, as `uris[next]` is read
        // first.
        next = next + 1 == uris.size() ? 0 : next + 1;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_ResourcesGet)->Arg(1)->Arg(1000);

void BM_ResourcesGetTyped(benchmark::State& state) {
    Manager manager;
    const auto uris = loadMeshes(manager, state.range(0));
    std::size_t next = 0;
    const std::uint64_t before = kr::bench::allocationCount();
    for (auto _ : state) {
        std::shared_ptr<engine::MeshResource> found = manager.get<engine::MeshResource>(uris[next]);
        benchmark::DoNotOptimize(found);
        next = next + 1 == uris.size() ? 0 : next + 1;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_ResourcesGetTyped)->Arg(1)->Arg(1000);

// The baseline: the same URIs in a plain hash map.
void BM_UnorderedMapFind(benchmark::State& state) {
    Manager manager;
    const auto uris = loadMeshes(manager, state.range(0));
    std::unordered_map<engine::URI, std::shared_ptr<engine::Resource>> table;
    for (const auto& uri : uris) {
        // Filled before the count is read, so the nodes and key copies stay out of the result.
        table.emplace(uri, manager.get<engine::MeshResource>(uri));
    }
    std::size_t next = 0;
    const std::uint64_t before = kr::bench::allocationCount();
    for (auto _ : state) {
        const auto entry = table.find(uris[next]);
        // Copying the pointer adds a reference count change, matching the owning pointer that get
        // returns.
        std::shared_ptr<engine::Resource> found = entry != table.end() ? entry->second : nullptr;
        benchmark::DoNotOptimize(found);
        next = next + 1 == uris.size() ? 0 : next + 1;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_UnorderedMapFind)->Arg(1)->Arg(1000);

}  // namespace
