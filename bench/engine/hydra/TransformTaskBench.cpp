// A world of N game objects in three-level trees (a root, 3 children, 6 grandchildren), each with a
// transform and a task component running a tween for ever (a loop of one position tween), stepped
// at 1/30 s: one fixed step per frame, then a read of every world transform in variable phase 240,
// where rendering reads them. The baseline does the same arithmetic on plain arrays (the tween's
// progress and curve, one compose per object, parents before children) without any entity
// machinery; "vs_plain" is the world's frame time over the baseline's, both measured in the same run.
// "allocs/step" counts heap allocations during the measured frames (expected 0 once warm);
// "pool_growth_bytes" is how far the world's pool grew meanwhile (expected 0); "pool_bytes/object"
// and "heap_bytes/object" what one object with its transform, task component and tasks costs.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/LoopTask.h"
#include "engine/hydra/MoveOffsetTask.h"
#include "engine/hydra/TaskComponent.h"
#include "engine/hydra/TaskComponentSystem.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/math/Easing.h"
#include "engine/memory/Mempool.h"

namespace {

using engine::hydra::Transform;
using engine::hydra::TransformComponent;

constexpr int kPerTree = 10;
constexpr float kTweenSeconds = 1.0F;
const Vector3<float> kSwing{0.5F, 0.25F, 0.0F};

// Reads every world transform in the first rendering phase, as a renderer would.
class ReaderSystem : public engine::hydra::ComponentSystem {
    KR_CLASS(ReaderSystem, engine::hydra::ComponentSystem)

    void getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) override { out.push_back({240, 100}); }
    void getComponentTypes(std::vector<const engine::casting::class_info*>& /*out*/) override {}
    engine::hydra::Component* createComponent(const engine::casting::class_info& /*cls*/) override {
        return nullptr;
    }
    void destroyComponent(engine::hydra::Component* /*component*/) override {}
    void variableUpdate(std::uint32_t /*phase*/, float /*dt*/, float /*alpha*/) override {
        float sum = 0.0F;
        for (const TransformComponent* const transform : transforms) {
            sum += transform->getWorldTransform().position.x;
        }
        benchmark::DoNotOptimize(sum);
    }

    std::vector<const TransformComponent*> transforms;
};

}  // namespace

KR_CLASS_IMPL(ReaderSystem, engine::hydra::ComponentSystem, "bench::ReaderSystem")

namespace {

using Clock = std::chrono::steady_clock;

Transform localOf(int index) {
    Transform t;
    t.position = {static_cast<float>(index % 7), 1.0F, static_cast<float>(index % 3)};
    t.setEulerAngles({0.0F, 0.1F * static_cast<float>(index % 5), 0.0F});
    return t;
}

// One step of the looped tween on plain values: the time spent, a new pass once it is up, the
// curve's value at the progress, and the change since the last value added to the position.
inline void plainTweenStep(float& remaining, Vector3<float>& last, Vector3<float>& position, float dt) {
    remaining -= dt;
    if (!(remaining > 0.0F)) {
        remaining += kTweenSeconds;
        last = {};
    }
    const float t = engine::easing::progress(remaining, kTweenSeconds);
    const Vector3<float> value =
        engine::easing::evaluate(engine::easing::Smooth, t, Vector3<float>(), kSwing);
    position += value - last;
    last = value;
}

// The world's work on plain arrays: parents come before their children.
struct Plain {
    std::vector<Transform> local;
    std::vector<Transform> world;
    std::vector<int> parent;
    std::vector<float> remaining;
    std::vector<Vector3<float>> last;
    float sum = 0.0F;

    void step(float dt) {
        for (std::size_t i = 0; i < local.size(); ++i) {
            plainTweenStep(remaining[i], last[i], local[i].position, dt);
        }
        sum = 0.0F;
        for (std::size_t i = 0; i < local.size(); ++i) {
            if (parent[i] < 0) {
                world[i] = local[i];
            } else {
                world[i] = world[static_cast<std::size_t>(parent[i])];
                world[i].compose(local[i]);
            }
            sum += world[i].position.x;
        }
        benchmark::DoNotOptimize(sum);
    }
};

void BM_WorldFrame_TransformsAndTweens(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    engine::hydra::World world;
    world.initialize();
    world.created();
    auto* const reader =
        static_cast<ReaderSystem*>(world.addComponentSystem(std::make_unique<ReaderSystem>()));

    std::vector<engine::hydra::GameObject*> objects;
    objects.reserve(static_cast<std::size_t>(count));
    reader->transforms.reserve(static_cast<std::size_t>(count));
    const auto parentOf = [](int i) {
        const int slot = i % kPerTree;
        // 0 the root; 1 to 3 its children; 4 to 9 the grandchildren, two per child.
        const int parentSlot = slot == 0 ? -1 : (slot <= 3 ? 0 : 1 + (slot - 4) / 2);
        return parentSlot < 0 ? -1 : i - slot + parentSlot;
    };
    const std::size_t poolBytesBefore = mempool_footprint(world.getPool());
    const std::uint64_t heapBytesBefore = kr::bench::liveBytes();
    for (int i = 0; i < count; ++i) {
        const int parent = parentOf(i);
        engine::hydra::GameObject* const object =
            parent < 0 ? world.createGameObject().get()
                       : objects[static_cast<std::size_t>(parent)]->spawn().get();
        objects.push_back(object);
        TransformComponent* const transform = object->ensureTransform();
        transform->setLocalTransform(localOf(i));
        auto loop = std::make_unique<engine::hydra::LoopTask>();
        loop->add(
            std::make_unique<engine::hydra::MoveOffsetTask>(kTweenSeconds, engine::easing::Smooth, kSwing));
        object->addComponent<engine::hydra::TaskComponent>()->add(std::move(loop));
        reader->transforms.push_back(transform);
    }
    // What an object costs: the world's pool (its object, child list, transform and task component)
    // and the heap (its tasks and what they hold).
    state.counters["pool_bytes/object"] =
        static_cast<double>(mempool_footprint(world.getPool()) - poolBytesBefore) /
        static_cast<double>(count);
    state.counters["heap_bytes/object"] =
        static_cast<double>(kr::bench::liveBytes() - heapBytesBefore) / static_cast<double>(count);

    Plain plain;
    for (int i = 0; i < count; ++i) {
        plain.local.push_back(localOf(i));
        plain.world.emplace_back();
        plain.parent.push_back(parentOf(i));
        plain.remaining.push_back(kTweenSeconds);
        plain.last.emplace_back();
    }
    const float dt = world.getDt();
    // Warm up: every container reaches its steady size.
    for (int i = 0; i < 64; ++i) {
        world.tick(dt);
        plain.step(dt);
    }
    const std::size_t poolBefore = mempool_footprint(world.getPool());
    double worldSeconds = 0.0;
    double plainSeconds = 0.0;
    std::uint64_t frames = 0;
    std::uint64_t allocations = 0;
    const std::uint32_t stepsBefore = world.getGameFrame();
    for (auto _ : state) {
        const std::uint64_t before = kr::bench::allocationCount();
        const auto start = Clock::now();
        world.tick(dt);
        const auto middle = Clock::now();
        allocations += kr::bench::allocationCount() - before;
        plain.step(dt);
        const auto end = Clock::now();
        worldSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        ++frames;
    }
    state.counters["step_ms"] = worldSeconds * 1e3 / static_cast<double>(frames);
    state.counters["plain_ms"] = plainSeconds * 1e3 / static_cast<double>(frames);
    state.counters["vs_plain"] = worldSeconds / plainSeconds;
    state.counters["allocs/step"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["steps/frame"] =
        static_cast<double>(world.getGameFrame() - stepsBefore) / static_cast<double>(frames);
    state.counters["pool_growth_bytes"] =
        static_cast<double>(mempool_footprint(world.getPool())) - static_cast<double>(poolBefore);
}

// The task system's fixed step alone over the same objects (made in the same order, so they lie in
// the pool as the frame's do), against the plain arrays' tween loop alone: what the tweens cost
// without the transforms' composing. Every 30th step ends each pass and hands over to the loop.
void BM_TaskStep_Tweens(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    engine::hydra::World world;
    world.initialize();
    world.created();
    std::vector<engine::hydra::GameObject*> objects;
    objects.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int slot = i % kPerTree;
        const int parentSlot = slot == 0 ? -1 : (slot <= 3 ? 0 : 1 + (slot - 4) / 2);
        const int parent = i - slot + parentSlot;
        engine::hydra::GameObject* const object =
            parentSlot < 0 ? world.createGameObject().get()
                           : objects[static_cast<std::size_t>(parent)]->spawn().get();
        objects.push_back(object);
        object->ensureTransform()->setLocalTransform(localOf(i));
        auto loop = std::make_unique<engine::hydra::LoopTask>();
        loop->add(
            std::make_unique<engine::hydra::MoveOffsetTask>(kTweenSeconds, engine::easing::Smooth, kSwing));
        object->addComponent<engine::hydra::TaskComponent>()->add(std::move(loop));
    }
    auto* const tasks = world.getComponentSystem<engine::hydra::TaskComponentSystem>();
    std::vector<Vector3<float>> position(static_cast<std::size_t>(count));
    std::vector<float> remaining(static_cast<std::size_t>(count), kTweenSeconds);
    std::vector<Vector3<float>> last(static_cast<std::size_t>(count));
    const float dt = world.getDt();
    const auto plainStep = [&]() {
        for (std::size_t i = 0; i < position.size(); ++i) {
            plainTweenStep(remaining[i], last[i], position[i], dt);
        }
        benchmark::DoNotOptimize(position.data());
    };
    for (int i = 0; i < 64; ++i) {
        world.tick(dt);
        plainStep();
    }
    double taskSeconds = 0.0;
    double plainSeconds = 0.0;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        tasks->update(engine::hydra::TaskComponentSystem::kTickPhase, dt);
        const auto middle = Clock::now();
        plainStep();
        const auto end = Clock::now();
        taskSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        ++steps;
    }
    state.counters["task_ms"] = taskSeconds * 1e3 / static_cast<double>(steps);
    state.counters["plain_ms"] = plainSeconds * 1e3 / static_cast<double>(steps);
    state.counters["vs_plain"] = taskSeconds / plainSeconds;
}

}  // namespace

BENCHMARK(BM_TaskStep_Tweens)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldFrame_TransformsAndTweens)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
