// fast_cast (one virtual call and two comparisons) against dynamic_cast on a deep hierarchy.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/casting/ClassInfo.h"

namespace {

class L0 : public engine::class_base {
    KR_CLASS(L0, engine::class_base)
};
#define KR_LEVEL(N, P)   \
    class N : public P { \
        KR_CLASS(N, P)   \
    };
KR_LEVEL(L1, L0)
KR_LEVEL(L2, L1)
KR_LEVEL(L3, L2)
KR_LEVEL(L4, L3)
KR_LEVEL(L5, L4)
KR_LEVEL(L6, L5)
KR_LEVEL(L7, L6)
KR_LEVEL(L8, L7)
KR_LEVEL(L9, L8)
KR_LEVEL(Side, L0)
#undef KR_LEVEL

}  // namespace

KR_CLASS_IMPL(L0, engine::class_base, "bench::L0")
KR_CLASS_IMPL(L1, L0, "bench::L1")
KR_CLASS_IMPL(L2, L1, "bench::L2")
KR_CLASS_IMPL(L3, L2, "bench::L3")
KR_CLASS_IMPL(L4, L3, "bench::L4")
KR_CLASS_IMPL(L5, L4, "bench::L5")
KR_CLASS_IMPL(L6, L5, "bench::L6")
KR_CLASS_IMPL(L7, L6, "bench::L7")
KR_CLASS_IMPL(L8, L7, "bench::L8")
KR_CLASS_IMPL(L9, L8, "bench::L9")
KR_CLASS_IMPL(Side, L0, "bench::Side")

namespace {

// Half deep leaves, half side branches, so both answers occur.
std::vector<std::unique_ptr<engine::class_base>> makeObjects() {
    (void)engine::casting::class_registry::instance();
    std::vector<std::unique_ptr<engine::class_base>> objects;
    for (int i = 0; i < 1024; ++i) {
        if (i % 2 == 0) {
            objects.push_back(std::make_unique<L9>());
        } else {
            objects.push_back(std::make_unique<Side>());
        }
    }
    return objects;
}

void BM_FastCast(benchmark::State& state) {
    const auto objects = makeObjects();
    for (auto _ : state) {
        int hits = 0;
        for (const auto& object : objects) {
            hits += L3::fast_cast(object.get()) != nullptr ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(objects.size()));
}
BENCHMARK(BM_FastCast);

void BM_DynamicCast(benchmark::State& state) {
    const auto objects = makeObjects();
    for (auto _ : state) {
        int hits = 0;
        for (const auto& object : objects) {
            hits += dynamic_cast<L3*>(object.get()) != nullptr ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(objects.size()));
}
BENCHMARK(BM_DynamicCast);

}  // namespace
