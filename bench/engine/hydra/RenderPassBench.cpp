// Entity rendering's camera pass against what it stands beside.
//
// BM_SpriteComponentsBesideActors: N alpha-blended 32 x 32 sprites at 640 x 960 on the headless
// context, drawn in the same run as N sprite components of an entity world (the component path: the
// world's frame with its fixed step, so every component is captured, interpolated, bounded and
// refitted into the dynamic tree, then the render system's pass and the render list) and as N sprite
// actors of the engine's scene (the actor path: the actor walk and the render list). Both draw the
// same quads in the same colours and order with the same shader material, white texture and merged
// draws, and both frames end with glFinish. "component_ratio" is the component path's frame time
// over the actor path's (the goal: at most 1.2); "component_ms" and "actor_ms" the frame times;
// "world_ms" and "pass_ms" the component path's world frame and its recording, "walk_ms" the actor
// path's recording, and "recording_ratio" the component path's CPU part over the actor path's (the
// renderer's execution, the same for both, left out); "same_picture" is 1
// when both paths leave the same pixels; "component_allocations" the operator-new calls of a
// component frame.
//
// BM_CullDynamicTree: a dynamic tree of N unit boxes scattered over a square, built as a world
// builds it (inserted frame by frame, one incremental pass a frame), culled against an orthographic
// frustum that sees about the given per mille of them: the render system's walk of the tree
// ("tree_us") against testing every record's box against the frustum ("every_record_us"), in the same
// run, with the scene standing still or with a share of it moving out of its leaves before every
// pass; "tree_ratio" is the walk's time over the test of every record; "agree" is 1 when both mark
// the same records.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "bench/support/Alternating.h"
#include "bench/support/SpriteMaterial.h"
#include "engine/core/URI.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/math/Frustum.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderList.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/MeshResource.h"
#include "engine/scene/Engine.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/SpriteActor.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "os/display/HeadlessGLContext.h"
#include "os/display/Pixels.h"

namespace {

using engine::Matrix4;
using engine::hydra::RenderComponentRecord;
using engine::renderer::RenderQueueEntry;

constexpr int kWidth = 640;
constexpr int kHeight = 960;
constexpr float kSize = 32.0F;

struct Sprite {
    float x;
    float y;
    float z;
    Color<float> color;
};

std::vector<Sprite> spritesOf(int count) {
    std::vector<Sprite> sprites;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return static_cast<float>(seed >> 8) / static_cast<float>(1U << 24);
    };
    for (int i = 0; i < count; ++i) {
        const float x = (next() - 0.5F) * (kWidth - kSize);
        const float y = (next() - 0.5F) * (kHeight - kSize);
        // Distinct depths: both paths draw back to front in the same order.
        sprites.push_back({x, y, static_cast<float>(i) * 0.001F, {next(), next(), next(), 0.5F}});
    }
    return sprites;
}

using Context = kr::bench::SpriteEngine;

Context* context() {
    static const std::unique_ptr<Context> made = [] {
        auto c = std::make_unique<Context>();
        if (!kr::bench::startSpriteEngine(*c, KR_SOURCE_DIR, kWidth, kHeight)) {
            return std::unique_ptr<Context>();
        }
        c->material->getRenderPasses()[0].merge_draws = true;
        return c;
    }();
    return made.get();
}

// What the actor path sorts an orthographic pass by: the depth along the view direction.
float viewDepth(const Matrix4& modelView, const Vector3<float>& p) {
    return -(((modelView(2, 0) * p.x + modelView(2, 1) * p.y) + modelView(2, 2) * p.z) + modelView(2, 3));
}

// The pass of a scene camera as the component path records it: the camera's framebuffer, viewport,
// scissor and clear as the actor path records them, then the render system's entries.
class ComponentPass {
public:
    explicit ComponentPass(const engine::Camera& camera) {
        const Matrix4 projection = camera.getProjectionMatrix();
        const Matrix4 view = camera.getViewMatrix();
        std::copy(projection.m, projection.m + 16, m_pass.transforms.projection);
        std::copy(view.m, view.m + 16, m_pass.transforms.view);
        m_pass.transforms.viewport_width = kWidth;
        m_pass.transforms.viewport_height = kHeight;
        m_pass.transforms.update();
        m_pass.depth_function = &viewDepth;
        m_entries.reserve(32768);
    }

    void record(engine::renderer::RenderBatch& batch, engine::hydra::RenderComponentSystem& system,
                float alpha) {
        (void)batch.push(engine::renderer::BindDefaultFramebufferCommand{});
        engine::renderer::ViewportCommand viewport;
        viewport.width = kWidth;
        viewport.height = kHeight;
        (void)batch.push(viewport);
        engine::renderer::DisableCommand scissor;
        scissor.capability = engine::renderer::Capability_ScissorTest;
        (void)batch.push(scissor);
        engine::renderer::ClearCommand clear;
        clear.clear_color = 1;
        clear.alpha = 1;
        (void)batch.push(clear);
        m_entries.clear();
        system.render(m_entries, m_pass, alpha);
        m_list.submit(batch, m_pass, m_entries);
    }

private:
    engine::renderer::RenderPassState m_pass;
    std::vector<RenderQueueEntry*> m_entries;
    engine::renderer::RenderList m_list;
};

void BM_SpriteComponentsBesideActors(benchmark::State& state) {
    Context* const c = context();
    if (c == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const std::vector<Sprite> sprites = spritesOf(count);
    const engine::URI white("builtin", "white");

    engine::ActorBase* const scene =
        engine::ActorBase::spawn(c->engine->getRoot(), std::make_unique<engine::ActorBase>());
    for (const Sprite& s : sprites) {
        engine::ActorDescription description;
        description.location = {s.x, s.y, s.z};
        description.color = s.color;
        auto* const actor =
            engine::ActorBase::spawn(scene, std::make_unique<engine::SpriteActor>(), description);
        actor->setSize({kSize, kSize});
        actor->setMaterial(c->material);
        actor->setTexture(white);
    }
    auto* const camera =
        engine::ActorBase::spawn(c->engine->getRoot(), std::make_unique<engine::OrthographicCamera>());
    camera->setWorldSize({kWidth, kHeight});
    camera->setViewportSize({kWidth, kHeight});
    camera->setClippingPlanes({-100, 100});
    camera->setClearColorOn(true);
    camera->setClearColor({0, 0, 0, 1});
    camera->setScene(scene);

    engine::hydra::World world;
    world.initialize();
    world.created();
    auto* const system = world.getComponentSystem<engine::hydra::RenderComponentSystem>();
    for (const Sprite& s : sprites) {
        engine::hydra::GameObject* const object = world.createGameObject().get();
        object->ensureTransform()->setLocalPosition({s.x, s.y, s.z});
        auto* const sprite = object->addComponent<engine::hydra::SpriteRenderComponent>();
        sprite->setMaterial(c->material);
        sprite->setScale({kSize, kSize, 1});
        sprite->setColor(s.color);
    }

    engine::renderer::ActorRenderBatchGenerator generator;
    engine::renderer::OpenGLES20Renderer renderer;
    engine::renderer::RenderBatch actorBatch;
    engine::renderer::RenderBatch componentBatch;
    ComponentPass pass(*camera);
    const float dt = world.getDt();
    double worldTime = 0;
    double passTime = 0;
    double walkTime = 0;
    std::uint64_t allocations = 0;
    auto actorFrame = [&] {
        actorBatch.reset();
        walkTime += kr::bench::timed([&] { generator.generate(actorBatch, *camera); });
        renderer.execute(actorBatch);
        glFinish();
    };
    auto componentFrame = [&] {
        const std::uint64_t before = kr::bench::allocationCount();
        componentBatch.reset();
        worldTime += kr::bench::timed([&] { world.tick(dt); });
        passTime += kr::bench::timed(
            [&] { pass.record(componentBatch, *system, static_cast<float>(world.getAlpha())); });
        renderer.execute(componentBatch);
        allocations += kr::bench::allocationCount() - before;
        glFinish();
    };
    // Warm both, and compare what they leave on the screen.
    actorFrame();
    actorFrame();
    const os::display::Pixels byActors = os::display::readFramebuffer(0, 0, kWidth, kHeight);
    componentFrame();
    componentFrame();
    const os::display::Pixels byComponents = os::display::readFramebuffer(0, 0, kWidth, kHeight);
    worldTime = 0;
    passTime = 0;
    walkTime = 0;
    allocations = 0;

    const kr::bench::AlternatingTimes times = kr::bench::alternate(state, actorFrame, componentFrame);
    const auto frames = static_cast<double>(state.iterations());
    state.counters["component_ratio"] = times.second / times.first;
    state.counters["component_ms"] = times.second * 1e3 / frames;
    state.counters["actor_ms"] = times.first * 1e3 / frames;
    state.counters["world_ms"] = worldTime * 1e3 / frames;
    state.counters["pass_ms"] = passTime * 1e3 / frames;
    state.counters["walk_ms"] = walkTime * 1e3 / frames;
    state.counters["recording_ratio"] = (worldTime + passTime) / walkTime;
    state.counters["component_allocations"] = static_cast<double>(allocations) / frames;
    state.counters["same_picture"] = byActors.rgba == byComponents.rgba ? 1 : 0;
    state.counters["listed"] = static_cast<double>(system->getDynamicRecords().size());

    camera->destroy();
    scene->destroy();
    c->engine->frame();  // lets the destroyed scene go
}

BENCHMARK(BM_SpriteComponentsBesideActors)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

class UnitBox : public engine::MeshResource {
public:
    void bind(engine::renderer::RenderBatch& /*batch*/) override {}
    void draw(engine::renderer::RenderBatch& /*batch*/) override {}
    [[nodiscard]] std::optional<engine::BoundingBox> getBounds() const override {
        return engine::BoundingBox({-0.5F, -0.5F, -0.5F}, {0.5F, 0.5F, 0.5F});
    }
};

void markEveryRecord(const std::vector<RenderComponentRecord*>& records, const engine::Frustum& frustum) {
    for (RenderComponentRecord* const record : records) {
        const bool outside = frustum.classify(record->tree_leaf->box) == engine::Frustum::Outside;
        record->flags = static_cast<std::uint16_t>((record->flags & ~RenderComponentRecord::kCulledMask) |
                                                   (outside ? RenderComponentRecord::kCulled : 0U));
    }
}

void BM_CullDynamicTree(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const double seen = static_cast<double>(state.range(1)) / 1000.0;
    const auto moving = static_cast<int>(state.range(2));
    engine::hydra::World world;
    world.initialize();
    world.created();
    auto* const system = world.getComponentSystem<engine::hydra::RenderComponentSystem>();
    const auto box = std::make_shared<UnitBox>();
    constexpr float kSide = 1000.0F;
    std::uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return static_cast<float>(seed >> 8) / static_cast<float>(1U << 24);
    };
    std::vector<engine::hydra::TransformComponent*> transforms;
    // Added over 100 frames, as a level streams in; then a second of frames refines the tree.
    for (int frame = 0; frame < 100 + 30; ++frame) {
        for (int i = frame * count / 100; i < std::min(count, (frame + 1) * count / 100); ++i) {
            engine::hydra::GameObject* const object = world.createGameObject().get();
            transforms.push_back(object->ensureTransform());
            transforms.back()->setLocalPosition(
                {(next() - 0.5F) * kSide, (next() - 0.5F) * kSide, (next() - 0.5F) * 20.0F});
            object->addComponent<engine::hydra::MeshRenderComponent>()->setMesh(box);
        }
        world.tick(world.getDt());
    }
    // A square window onto the middle that holds about the share asked for.
    const float half = static_cast<float>(0.5 * kSide * std::sqrt(seen));
    Matrix4 projection;
    projection(0, 0) = 1.0F / half;
    projection(1, 1) = 1.0F / half;
    projection(2, 2) = -2.0F / 200.0F;
    const engine::Frustum frustum(projection, Matrix4::translation(0, 0, -100));
    const std::vector<RenderComponentRecord*>& records = system->getDynamicRecords();

    // Between passes, the moving share of the objects steps out of its leaves (each a unit along x,
    // back and forth) and the world draws a frame, so that their leaves move in the tree.
    std::uint32_t frames = 0;
    const auto moveAndStep = [&] {
        ++frames;
        const float step = (frames / 8U) % 2U == 0U ? 1.5F : -1.5F;
        for (int i = 0; i < count * moving / 100; ++i) {
            engine::hydra::TransformComponent* const t =
                transforms[static_cast<std::size_t>(i * 100 / moving)];
            Vector3<float> p = t->getLocalPosition();
            p.x += step;
            t->setLocalPosition(p);
        }
        world.tick(world.getDt());
    };

    bool agree = true;
    int visible = 0;
    double treeSeconds = 0;
    double everySeconds = 0;
    bool treeFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        if (moving > 0) {
            moveAndStep();
        }
        state.ResumeTiming();
        const double a = kr::bench::timed([&] {
            if (treeFirst) {
                system->cull(frustum);
            } else {
                markEveryRecord(records, frustum);
            }
        });
        std::vector<bool> first;
        state.PauseTiming();
        if (!agree || frames < 3) {
            for (const RenderComponentRecord* record : records) {
                first.push_back(record->has(RenderComponentRecord::kCulled));
            }
        }
        state.ResumeTiming();
        const double b = kr::bench::timed([&] {
            if (treeFirst) {
                markEveryRecord(records, frustum);
            } else {
                system->cull(frustum);
            }
        });
        state.PauseTiming();
        visible = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const bool culled = records[i]->has(RenderComponentRecord::kCulled);
            agree = agree && (first.empty() || first[i] == culled);
            visible += culled ? 0 : 1;
        }
        state.ResumeTiming();
        (treeFirst ? treeSeconds : everySeconds) += a;
        (treeFirst ? everySeconds : treeSeconds) += b;
        treeFirst = !treeFirst;
    }
    const auto passes = static_cast<double>(state.iterations());
    state.counters["tree_us"] = treeSeconds * 1e6 / passes;
    state.counters["every_record_us"] = everySeconds * 1e6 / passes;
    state.counters["tree_ratio"] = treeSeconds / everySeconds;
    state.counters["agree"] = agree ? 1 : 0;
    state.counters["visible"] = visible;
    state.counters["tree_nodes"] = system->getDynamicTree().countNodes(system->getDynamicTree().getRoot());
}

BENCHMARK(BM_CullDynamicTree)
    ->ArgsProduct({{20000}, {10, 100, 500}, {0, 5}})
    ->ArgNames({"records", "seen_per_mille", "moving_percent"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
