// A world's step against the pool and against the C library's malloc/free: many small objects of a
// few sizes (components, records, list nodes) created and destroyed every step, in a shuffled order.
// The *_PoolVsMalloc benchmarks alternate the two within every iteration, so that both see the same
// machine load, and report malloc's time over the pool's as "speedup".

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/memory/Mempool.h"

namespace {

struct StepPattern {
    std::vector<std::size_t> sizes;      // in order of creation
    std::vector<std::size_t> freeOrder;  // indices, in order of destruction
};

// Churn: only a quarter of the objects are replaced each step, the rest live on.
StepPattern makePattern(std::size_t objects, bool churn) {
    static const std::size_t kSizes[] = {48, 64, 96, 160, 320};
    std::mt19937 random(20240607);
    StepPattern pattern;
    for (std::size_t i = 0; i < objects; ++i) {
        pattern.sizes.push_back(kSizes[random() % (sizeof(kSizes) / sizeof(kSizes[0]))]);
        pattern.freeOrder.push_back(i);
    }
    std::shuffle(pattern.freeOrder.begin(), pattern.freeOrder.end(), random);
    if (churn) {
        pattern.freeOrder.resize(objects / 4);
    }
    return pattern;
}

struct Pool {
    mempool* pool = mempool_create(512000, 1);
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { mempool_destroy(pool); }
    // Components are placed 16-byte aligned.
    [[nodiscard]] void* allocate(std::size_t size) const { return mempool_memalign(pool, 16, size); }
    void release(void* block) const { mempool_free(pool, block); }
};

struct Libc {
    [[nodiscard]] static void* allocate(std::size_t size) { return std::malloc(size); }
    static void release(void* block) { std::free(block); }
};

template <typename Allocator>
class World {
public:
    World(const StepPattern& pattern, bool churn)
        : m_pattern(pattern), m_churn(churn), m_live(pattern.sizes.size()) {
        if (m_churn) {
            for (std::size_t i = 0; i < m_live.size(); ++i) {
                create(i);
            }
        }
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World() {
        if (m_churn) {
            for (void* block : m_live) {
                m_allocator.release(block);
            }
        }
    }

    void step() {
        if (m_churn) {
            for (const std::size_t i : m_pattern.freeOrder) {
                m_allocator.release(m_live[i]);
            }
            for (const std::size_t i : m_pattern.freeOrder) {
                create(i);
            }
        } else {
            for (std::size_t i = 0; i < m_live.size(); ++i) {
                create(i);
            }
            for (const std::size_t i : m_pattern.freeOrder) {
                m_allocator.release(m_live[i]);
            }
        }
        benchmark::ClobberMemory();
    }

    [[nodiscard]] std::size_t objectsPerStep() const {
        return m_churn ? m_pattern.freeOrder.size() : m_live.size();
    }

private:
    void create(std::size_t i) {
        m_live[i] = m_allocator.allocate(m_pattern.sizes[i]);
        std::memset(m_live[i], 1, 16);
    }

    const StepPattern& m_pattern;
    const bool m_churn;
    Allocator m_allocator;
    std::vector<void*> m_live;
};

template <typename Allocator>
void worldStep(benchmark::State& state, bool churn) {
    const StepPattern pattern = makePattern(static_cast<std::size_t>(state.range(0)), churn);
    World<Allocator> world(pattern, churn);
    world.step();
    for (auto _ : state) {
        world.step();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * world.objectsPerStep()));
}

template <typename W>
double timedStep(W& world) {
    const auto start = std::chrono::steady_clock::now();
    world.step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void poolVsMalloc(benchmark::State& state, bool churn) {
    const StepPattern pattern = makePattern(static_cast<std::size_t>(state.range(0)), churn);
    World<Pool> pooled(pattern, churn);
    World<Libc> plain(pattern, churn);
    pooled.step();
    plain.step();
    double poolSeconds = 0;
    double mallocSeconds = 0;
    bool poolFirst = true;
    for (auto _ : state) {
        if (poolFirst) {
            poolSeconds += timedStep(pooled);
            mallocSeconds += timedStep(plain);
        } else {
            mallocSeconds += timedStep(plain);
            poolSeconds += timedStep(pooled);
        }
        poolFirst = !poolFirst;
    }
    state.counters["speedup"] = mallocSeconds / poolSeconds;
    state.counters["pool_ns"] =
        benchmark::Counter(poolSeconds * 1e9 / static_cast<double>(state.iterations()));
    state.counters["malloc_ns"] =
        benchmark::Counter(mallocSeconds * 1e9 / static_cast<double>(state.iterations()));
}

void BM_WorldStep_Pool(benchmark::State& state) {
    worldStep<Pool>(state, false);
}
void BM_WorldStep_Malloc(benchmark::State& state) {
    worldStep<Libc>(state, false);
}
void BM_WorldStep_PoolVsMalloc(benchmark::State& state) {
    poolVsMalloc(state, false);
}
void BM_WorldChurn_Pool(benchmark::State& state) {
    worldStep<Pool>(state, true);
}
void BM_WorldChurn_Malloc(benchmark::State& state) {
    worldStep<Libc>(state, true);
}
void BM_WorldChurn_PoolVsMalloc(benchmark::State& state) {
    poolVsMalloc(state, true);
}

BENCHMARK(BM_WorldStep_Pool)->Arg(256)->Arg(2000);
BENCHMARK(BM_WorldStep_Malloc)->Arg(256)->Arg(2000);
BENCHMARK(BM_WorldStep_PoolVsMalloc)->Arg(256)->Arg(2000);
BENCHMARK(BM_WorldChurn_Pool)->Arg(2000);
BENCHMARK(BM_WorldChurn_Malloc)->Arg(2000);
BENCHMARK(BM_WorldChurn_PoolVsMalloc)->Arg(2000);

}  // namespace
