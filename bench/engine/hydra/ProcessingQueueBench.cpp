// A world's fixed step with N components that each ask to be processed again, 1 to 30 steps ahead
// (up to a second), every time they are processed: the steady state of timers and heartbeats. The
// baseline keeps the same schedule in a plain vector and scans all of it every step, as a queue
// without any index would, and turns the same delays in seconds into steps; "vs_scan" is the step's
// time over the scan's, both measured in the same run.
// "allocs/step" counts heap allocations during the measured steps (expected 0 once warm).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/ProcessingQueue.h"
#include "engine/hydra/World.h"

namespace {

class Ticker : public engine::hydra::Component {
    KR_CLASS(Ticker, engine::hydra::Component)

    void process(float dt) override { requestProcessing(nextDelay(dt)); }
    // Seconds to the next request, 1 to 30 steps; counts the calls.
    virtual float nextDelay(float dt) {
        ++processed;
        return dt * static_cast<float>(1 + id() % 30);
    }
    std::uint64_t processed = 0;
};

class TickerSystem : public engine::hydra::ComponentSystem {
    KR_CLASS(TickerSystem, engine::hydra::ComponentSystem)

    void getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& /*out*/) override {}
    void getComponentTypes(std::vector<const engine::casting::class_info*>& out) override {
        out.push_back(&Ticker::staticClassInfo());
    }
    engine::hydra::Component* createComponent(const engine::casting::class_info& /*cls*/) override {
        return new Ticker();
    }
    void destroyComponent(engine::hydra::Component* component) override { delete component; }
};

}  // namespace

KR_CLASS_IMPL(Ticker, engine::hydra::Component, "bench::Ticker")
KR_CLASS_METADATA(Ticker, engine::hydra::ClassMetadata::forComponent<Ticker>(false))
KR_CLASS_IMPL(TickerSystem, engine::hydra::ComponentSystem, "bench::TickerSystem")

namespace {

using Clock = std::chrono::steady_clock;

// The baseline's schedule: one entry per component, found by scanning.
struct Scheduled {
    std::uint32_t due;
    Ticker* ticker;
};

// The same work per due component as the world's processing: the liveness tests, the virtual call
// that gives the delay in seconds, and its rounding up to whole steps.
void scanStep(std::vector<Scheduled>& schedule, std::uint32_t frame, float dt) {
    for (Scheduled& entry : schedule) {
        Ticker* const ticker = entry.ticker;
        if (entry.due <= frame && !ticker->isDestroyed() && ticker->getGameObjectPointer() != nullptr &&
            !ticker->getGameObjectPointer()->isDestroyed()) {
            const float delay = std::max(0.0F, ticker->nextDelay(dt));
            entry.due = frame + static_cast<std::uint32_t>(std::ceil(delay / dt));
        }
    }
}

void BM_WorldStep_Requests(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    engine::hydra::World world;
    world.initialize();
    world.addComponentSystem(std::make_unique<TickerSystem>());
    std::vector<Scheduled> schedule;
    for (int i = 0; i < count; ++i) {
        auto* ticker = world.createGameObject().get()->addComponent<Ticker>();
        ticker->requestProcessing(0.0F);
        schedule.push_back({0, ticker});
    }
    const float dt = world.getDt();
    // Warm up: every bucket of the queue (a full turn of them) and the due list reach their steady
    // sizes, and the scan's schedule spreads out as the world's does.
    std::uint32_t scanFrame = 0;
    for (std::uint32_t i = 0; i < engine::hydra::ProcessingQueue::kBuckets + 32; ++i) {
        world.tick(dt);
        scanStep(schedule, ++scanFrame, dt);
    }
    double stepSeconds = 0.0;
    double scanSeconds = 0.0;
    std::uint64_t steps = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = kr::bench::allocationCount();
        const auto start = Clock::now();
        world.tick(dt);
        const auto middle = Clock::now();
        allocations += kr::bench::allocationCount() - before;
        scanStep(schedule, ++scanFrame, dt);
        const auto end = Clock::now();
        stepSeconds += std::chrono::duration<double>(middle - start).count();
        scanSeconds += std::chrono::duration<double>(end - middle).count();
        ++steps;
    }
    state.counters["step_us"] = stepSeconds * 1e6 / static_cast<double>(steps);
    state.counters["scan_us"] = scanSeconds * 1e6 / static_cast<double>(steps);
    state.counters["vs_scan"] = stepSeconds / scanSeconds;
    state.counters["allocs/step"] = static_cast<double>(allocations) / static_cast<double>(steps);
}

}  // namespace

BENCHMARK(BM_WorldStep_Requests)->Arg(100)->Arg(1000)->Arg(10000);
