// 20,000 mesh render components on game objects in three-level trees (a root, 3 children, 6
// grandchildren; the inherited colour walks up) whose roots stand on a grid, every object moved a
// little before every step. The
// world steps at 1/30 s, one fixed step a frame, so every frame captures and interpolates (phase 240),
// prepares the bounds (245) and refits the dynamic tree (247).
//
// Each iteration draws two frames of half a step: one without a fixed step (an interpolation only)
// and one with (a capture is due), as a 60 Hz display over 30 steps a second does.
// - "capture_ns/comp", "interp_ns/comp": the render system's phase 240 inside those frames (a probe
//   system times it from just before to just after), per component.
// - "frame_ms": the whole frame with the step, every object having moved out of its tree leaf;
//   "allocs/frame": heap allocations per frame during the measured frames (expected 0 once warm),
//   "pool_growth_bytes" how far the world's pool grew meanwhile (expected 0).
// - "vs_plain": phase 240 with a capture over the same blend and matrix arithmetic on plain arrays
//   of transforms (no records, no objects, no colours), both measured in the same run.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/Transform.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/memory/Mempool.h"
#include "engine/resources/MeshResource.h"

namespace {

using engine::hydra::Transform;
using Clock = std::chrono::steady_clock;

constexpr int kPerTree = 10;

class BoxMesh : public engine::MeshResource {
public:
    void bind(engine::renderer::RenderBatch& /*batch*/) override {}
    void draw(engine::renderer::RenderBatch& /*batch*/) override {}
    [[nodiscard]] std::optional<engine::BoundingBox> getBounds() const override {
        return engine::BoundingBox({-0.5F, -0.5F, -0.5F}, {0.5F, 0.5F, 0.5F});
    }
};

// Times what runs between its two phases: the render system's phase 240 (priority 255).
class Stopwatch : public engine::hydra::ComponentSystem {
    KR_CLASS(Stopwatch, engine::hydra::ComponentSystem)

    void getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) override {
        out.push_back({240, 254});
        out.push_back({241, 0});
    }
    void getComponentTypes(std::vector<const engine::casting::class_info*>& /*out*/) override {}
    engine::hydra::Component* createComponent(const engine::casting::class_info& /*cls*/) override {
        return nullptr;
    }
    void destroyComponent(engine::hydra::Component* /*component*/) override {}
    void variableUpdate(std::uint32_t phase, float /*dt*/, float /*alpha*/) override {
        if (phase == 240) {
            m_start = Clock::now();
        } else {
            last = std::chrono::duration<double>(Clock::now() - m_start).count();
        }
    }

    double last = 0.0;

private:
    Clock::time_point m_start;
};

}  // namespace

KR_CLASS_IMPL(Stopwatch, engine::hydra::ComponentSystem, "bench::Stopwatch")

namespace {

struct Plain {
    std::vector<Transform> previous;
    std::vector<Transform> current;
    std::vector<engine::Matrix4> matrices;

    void run(float alpha) {
        for (std::size_t i = 0; i < current.size(); ++i) {
            previous[i] = current[i];
            matrices[i] = Transform::lerp(previous[i], current[i], alpha).toMatrix();
        }
        benchmark::DoNotOptimize(matrices.data());
    }
};

void BM_RenderComponents_CaptureAndInterpolate(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    engine::hydra::World world;
    world.initialize();
    world.created();
    auto* const render = world.getComponentSystem<engine::hydra::RenderComponentSystem>();
    auto* const stopwatch = static_cast<Stopwatch*>(world.addComponentSystem(std::make_unique<Stopwatch>()));
    const auto mesh = std::make_shared<BoxMesh>();
    std::vector<engine::hydra::GameObject*> objects;
    std::vector<engine::hydra::TransformComponent*> transforms;
    Plain plain;
    for (int i = 0; i < count; ++i) {
        const int slot = i % kPerTree;
        const int parentSlot = slot == 0 ? -1 : (slot <= 3 ? 0 : 1 + (slot - 4) / 2);
        engine::hydra::GameObject* const object =
            parentSlot < 0 ? world.createGameObject().get() : objects[i - slot + parentSlot]->spawn().get();
        objects.push_back(object);
        engine::hydra::TransformComponent* const transform = object->ensureTransform();
        // Roots on a grid 3 units apart; their children within a unit or two of them.
        const int tree = i / kPerTree;
        const int column = tree % 50;
        const int row = tree / 50;
        transform->setLocalPosition(parentSlot < 0 ? Vector3<float>(static_cast<float>(column) * 3.0F,
                                                                    static_cast<float>(row) * 3.0F, 0.0F)
                                                   : Vector3<float>(0.3F * static_cast<float>(i % 7) - 0.9F,
                                                                    0.5F, 0.2F * static_cast<float>(i % 3)));
        transform->setEulerOrientation({0.0F, 0.1F * static_cast<float>(i % 5), 0.0F});
        transforms.push_back(transform);
        auto* const component = object->addComponent<engine::hydra::MeshRenderComponent>();
        component->setMesh(mesh);
        component->setColor({0.9F, 0.8F, 1.0F, 1.0F});
        plain.previous.push_back(transform->getLocalTransform());
        plain.current.push_back(transform->getLocalTransform());
        plain.matrices.emplace_back();
    }
    const float dt = world.getDt();
    std::uint32_t moves = 0;
    const auto move = [&]() {
        ++moves;
        const float step = (moves % 60U) < 30U ? 0.01F : -0.01F;
        for (engine::hydra::TransformComponent* const transform : transforms) {
            Vector3<float> p = transform->getLocalPosition();
            p.x += step;
            transform->setLocalPosition(p);
        }
    };
    // Frames of half a step with the accumulator a quarter step ahead: every other frame steps.
    const float half = dt * 0.5F;
    world.tick(dt);
    world.tick(dt * 0.25F);
    for (int i = 0; i < 64; ++i) {
        move();
        world.tick(half);
        world.tick(half);
    }
    const std::size_t poolBefore = mempool_footprint(world.getPool());
    double frameSeconds = 0.0;
    double captureSeconds = 0.0;
    double interpolateSeconds = 0.0;
    double plainSeconds = 0.0;
    std::uint64_t allocations = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        move();
        const std::uint32_t steps = world.getGameFrame();
        const std::uint64_t before = kr::bench::allocationCount();
        world.tick(half);
        interpolateSeconds += stopwatch->last;
        const bool stepless = world.getGameFrame() == steps;
        const auto start = Clock::now();
        world.tick(half);
        const auto ticked = Clock::now();
        captureSeconds += stopwatch->last;
        allocations += kr::bench::allocationCount() - before;
        if (!stepless || world.getGameFrame() != steps + 1) {
            state.SkipWithError("a frame took other than one step");
            break;
        }
        const auto plainStart = Clock::now();
        plain.run(0.5F);
        const auto end = Clock::now();
        frameSeconds += std::chrono::duration<double>(ticked - start).count();
        plainSeconds += std::chrono::duration<double>(end - plainStart).count();
        ++frames;
    }
    const double perComponent = 1e9 / (static_cast<double>(frames) * static_cast<double>(count));
    state.counters["frame_ms"] = frameSeconds * 1e3 / static_cast<double>(frames);
    state.counters["capture_ns/comp"] = captureSeconds * perComponent;
    state.counters["interp_ns/comp"] = interpolateSeconds * perComponent;
    state.counters["vs_plain"] = captureSeconds / plainSeconds;
    state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(2 * frames);
    state.counters["pool_growth_bytes"] =
        static_cast<double>(mempool_footprint(world.getPool())) - static_cast<double>(poolBefore);
    state.counters["listed"] = static_cast<double>(render->getDynamicRecords().size());
}

}  // namespace

BENCHMARK(BM_RenderComponents_CaptureAndInterpolate)->Arg(20000)->Unit(benchmark::kMillisecond);
