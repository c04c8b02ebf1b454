// 1,000 boxes in 25 stacks of 40, dropped from above the ground, stepped for six seconds at the
// world's 1/30 s: once through the Box2D component system's fixed phases (75 the kinematic sync, the
// step and the write-back of every object's transform, 85 the breakable joints, 150 the broken
// joints' destruction) and once as the same scene in a plain b2World that only steps, in the same
// run, taking turns at going first. Both Box2D worlds hold the same bodies made in the same order, so
// they compute the same motion step by step. "vs_plain" is the component system's time over the
// plain world's; "world_vs_plain" the same for the whole world's frame (its other systems and the
// transforms' caching included); "allocs/step" counts heap allocations (operator new) inside the
// component system's phases (Box2D's own blocks come from malloc, not counted), and
// "pool_growth_bytes" how far the world's pool grew while it stepped; "same_motion" is 1 when both
// worlds ended every run with their last box in the same place.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include "bench/support/AllocationCounter.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/hydra/box2d/BasicPhysicsComponent.h"
#include "engine/hydra/box2d/BodyDef.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/ColliderDef.h"
#include "engine/memory/Mempool.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::hydra::Box2DComponentSystem;

constexpr int kColumns = 25;
constexpr int kRows = 40;
constexpr int kSteps = 180;
constexpr float kBox = 0.9F;
constexpr float kDensity = 1.0F;
constexpr float kFriction = 0.2F;

struct Placement {
    float x;
    float y;
    bool ground;
};

std::vector<Placement> scene() {
    std::vector<Placement> out;
    out.push_back({0.0F, -0.5F, true});
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // Every other row a little to the side, so that the stacks lean and fall.
            const float x =
                (static_cast<float>(column) - kColumns / 2.0F) * 1.5F + (row % 2 == 0 ? 0.0F : 0.1F);
            out.push_back({x, 2.0F + static_cast<float>(row) * 1.05F, false});
        }
    }
    return out;
}

struct ComponentScene {
    ComponentScene() {
        world.initialize();
        world.created();
        physics = static_cast<Box2DComponentSystem*>(
            world.addComponentSystem(std::make_unique<Box2DComponentSystem>()));
        engine::hydra::box2d::ColliderDef collider;
        collider.density = kDensity;
        collider.friction = kFriction;
        for (const Placement& p : scene()) {
            engine::hydra::GameObject* const object = world.createGameObject().get();
            object->ensureTransform()->setLocalPosition({p.x, p.y, 0.0F});
            engine::hydra::box2d::BodyDef def;
            def.body_type =
                p.ground ? engine::hydra::box2d::BodyDef::kStatic : engine::hydra::box2d::BodyDef::kDynamic;
            engine::hydra::box2d::RigidBody body =
                object->addComponent<engine::hydra::box2d::BasicPhysicsComponent>(&def)->getBody();
            (void)body.createBoxCollider(
                collider, p.ground ? Vector2<float>{100.0F, 1.0F} : Vector2<float>{kBox, kBox}, {}, 0.0F);
        }
    }

    // The system's fixed phases, in the order the world runs them.
    void step(float dt) {
        physics->update(Box2DComponentSystem::kStepPhase, dt);
        physics->update(Box2DComponentSystem::kBreakPhase, dt);
        physics->update(Box2DComponentSystem::kDestroyJointsPhase, dt);
    }

    engine::hydra::World world;
    Box2DComponentSystem* physics = nullptr;
};

struct PlainScene {
    PlainScene() : world(b2Vec2(0.0F, -9.8F)) {
        for (const Placement& p : scene()) {
            b2BodyDef def;
            def.type = p.ground ? b2_staticBody : b2_dynamicBody;
            def.position.Set(p.x, p.y);
            b2Body* const body = world.CreateBody(&def);
            b2PolygonShape shape;
            if (p.ground) {
                shape.SetAsBox(50.0F, 0.5F, b2Vec2(0.0F, 0.0F), 0.0F);
            } else {
                shape.SetAsBox(kBox * 0.5F, kBox * 0.5F, b2Vec2(0.0F, 0.0F), 0.0F);
            }
            b2FixtureDef fixture;
            fixture.shape = &shape;
            fixture.density = kDensity;
            fixture.friction = kFriction;
            fixture.filter.maskBits = 1;
            body->CreateFixture(&fixture);
        }
    }

    void step(float dt) {
        world.Step(dt, Box2DComponentSystem::kVelocityIterations, Box2DComponentSystem::kPositionIterations);
    }

    b2World world;
};

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void BM_Box2DStep_1000FallingBoxes(benchmark::State& state) {
    double systemSeconds = 0.0;
    double plainSeconds = 0.0;
    double poolGrowth = 0.0;
    std::uint64_t allocations = 0;
    std::uint64_t steps = 0;
    bool sameMotion = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto ours = std::make_unique<ComponentScene>();
        auto plain = std::make_unique<PlainScene>();
        const float dt = ours->world.getDt();
        const std::size_t poolBefore = mempool_footprint(ours->world.getPool());
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) {
            const auto stepOurs = [&] {
                const std::uint64_t before = kr::bench::allocationCount();
                const auto start = Clock::now();
                ours->step(dt);
                systemSeconds += seconds(start, Clock::now());
                allocations += kr::bench::allocationCount() - before;
            };
            const auto stepPlain = [&] {
                const auto start = Clock::now();
                plain->step(dt);
                plainSeconds += seconds(start, Clock::now());
            };
            if (i % 2 == 0) {
                stepOurs();
                stepPlain();
            } else {
                stepPlain();
                stepOurs();
            }
            ++steps;
        }
        state.PauseTiming();
        poolGrowth +=
            static_cast<double>(mempool_footprint(ours->world.getPool())) - static_cast<double>(poolBefore);
        // The two worlds moved alike: the last box made is where it is in the other world.
        sameMotion = sameMotion && ours->physics->getBox2DWorld()->GetBodyList()->GetPosition() ==
                                       plain->world.GetBodyList()->GetPosition();
        ours.reset();
        plain.reset();
        state.ResumeTiming();
    }
    state.counters["step_ms"] = systemSeconds * 1e3 / static_cast<double>(steps);
    state.counters["plain_ms"] = plainSeconds * 1e3 / static_cast<double>(steps);
    state.counters["vs_plain"] = systemSeconds / plainSeconds;
    state.counters["allocs/step"] = static_cast<double>(allocations) / static_cast<double>(steps);
    state.counters["pool_growth_bytes"] = poolGrowth;
    state.counters["same_motion"] = sameMotion ? 1.0 : 0.0;
}

// The same through the world's whole frame (one fixed step a frame).
void BM_Box2DWorldFrame_1000FallingBoxes(benchmark::State& state) {
    double worldSeconds = 0.0;
    double plainSeconds = 0.0;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ours = std::make_unique<ComponentScene>();
        auto plain = std::make_unique<PlainScene>();
        const float dt = ours->world.getDt();
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) {
            const auto start = Clock::now();
            ours->world.tick(dt);
            const auto middle = Clock::now();
            plain->step(dt);
            const auto end = Clock::now();
            worldSeconds += seconds(start, middle);
            plainSeconds += seconds(middle, end);
            ++steps;
        }
        state.PauseTiming();
        ours.reset();
        plain.reset();
        state.ResumeTiming();
    }
    state.counters["frame_ms"] = worldSeconds * 1e3 / static_cast<double>(steps);
    state.counters["plain_ms"] = plainSeconds * 1e3 / static_cast<double>(steps);
    state.counters["world_vs_plain"] = worldSeconds / plainSeconds;
}

}  // namespace

BENCHMARK(BM_Box2DStep_1000FallingBoxes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Box2DWorldFrame_1000FallingBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);
