// A frame of N alpha-blended 32 x 32 sprites at 640 x 960 on the headless context: the engine's path
// (the actor walk, the render list's sort, and a shader material with the built-in GLSL sources
// recording the run, executed by the ES 2.0 renderer) against a baseline in the same run that draws
// the same quads, colours and blending with raw GL in one call from a buffer filled once. "merged" 1
// lets the material's pass merge its draws (one streamed draw of vertices moved on the CPU), 0 draws
// each sprite with its own uniforms and draw call. Each frame ends with glFinish, so llvmpipe's
// rasterising is inside the time. "engine_ratio" is the engine's frame time over the baseline's;
// "engine_ms" and "baseline_ms" are the frame times; "record_ms" and "execute_ms" the parts of the
// engine's frame spent recording the batch and executing it (until the GL calls return);
// "engine_allocations" the operator-new calls of an engine frame.

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "bench/support/Alternating.h"
#include "bench/support/SpriteMaterial.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/scene/Engine.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/SpriteActor.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "os/display/HeadlessGLContext.h"

namespace {

using namespace engine::renderer;

constexpr int kWidth = 640;
constexpr int kHeight = 960;
constexpr float kSize = 32.0F;

constexpr const char* kBatchVertex =
    "#version 100\nattribute vec2 v_position;\nattribute vec4 v_color;\nvarying vec4 f_color;\nvoid main() { "
    "f_color = v_color; gl_Position = vec4(v_position, 0.0, 1.0); }\n";
constexpr const char* kBatchFragment =
    "#version 100\nprecision mediump float;\nvarying vec4 f_color;\nvoid main() { gl_FragColor = f_color; "
    "}\n";

GLuint link(const char* vertex, const char* fragment) {
    const GLuint program = glCreateProgram();
    for (const auto& [stage, source] :
         {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
    }
    glBindAttribLocation(program, 0, "v_position");
    glBindAttribLocation(program, 1, "v_color");
    glLinkProgram(program);
    return program;
}

struct Sprite {
    float x;
    float y;
    float color[4];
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
        sprites.push_back({x, y, {next(), next(), next(), 0.5F}});
    }
    return sprites;
}

struct World : kr::bench::SpriteEngine {
    engine::OrthographicCamera* camera = nullptr;
    GLuint batch_program = 0;
};

World* world() {
    static const std::unique_ptr<World> made = [] {
        auto w = std::make_unique<World>();
        if (!kr::bench::startSpriteEngine(*w, KR_SOURCE_DIR, kWidth, kHeight)) {
            return std::unique_ptr<World>();
        }
        w->batch_program = link(kBatchVertex, kBatchFragment);
        return w;
    }();
    return made.get();
}

// The scene of `count` sprites, made anew for each benchmark.
engine::ActorBase* makeScene(World& w, const std::vector<Sprite>& sprites) {
    engine::ActorBase* const scene =
        engine::ActorBase::spawn(w.engine->getRoot(), std::make_unique<engine::ActorBase>());
    int i = 0;
    for (const Sprite& s : sprites) {
        engine::ActorDescription description;
        description.location = {s.x, s.y, static_cast<float>(i++) * 0.001F};  // no ties in depth
        description.color = {s.color[0], s.color[1], s.color[2], s.color[3]};
        auto* sprite = engine::ActorBase::spawn(scene, std::make_unique<engine::SpriteActor>(), description);
        sprite->setSize({kSize, kSize});
        sprite->setMaterial(w.material);
    }
    if (w.camera == nullptr) {
        w.camera =
            engine::ActorBase::spawn(w.engine->getRoot(), std::make_unique<engine::OrthographicCamera>());
        w.camera->setWorldSize({kWidth, kHeight});
        w.camera->setViewportSize({kWidth, kHeight});
        w.camera->setClippingPlanes({-100, 100});
        w.camera->setClearColorOn(true);
    }
    w.camera->setScene(scene);
    return scene;
}

// The baseline's vertices: two triangles a sprite in clip space, drawn in the order the engine draws
// them (back to front: the lowest z last).
GLuint baselineBuffer(const std::vector<Sprite>& sprites) {
    std::vector<float> vertices;
    for (auto it = sprites.rbegin(); it != sprites.rend(); ++it) {
        const float x0 = (it->x - kSize / 2) / (kWidth / 2.0F);
        const float x1 = (it->x + kSize / 2) / (kWidth / 2.0F);
        const float y0 = (it->y - kSize / 2) / (kHeight / 2.0F);
        const float y1 = (it->y + kSize / 2) / (kHeight / 2.0F);
        for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y0},
                                   std::pair{x1, y1}, std::pair{x0, y1}}) {
            vertices.insert(vertices.end(), {x, y, it->color[0], it->color[1], it->color[2], it->color[3]});
        }
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    return buffer;
}

void drawBaseline(const World& w, GLuint buffer, int count) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(w.batch_program);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 24, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(8));
    glDrawArrays(GL_TRIANGLES, 0, count * 6);
    glDisableVertexAttribArray(1);
    glFinish();
}

void BM_SpriteFrame(benchmark::State& state) {
    World* const w = world();
    if (w == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    w->material->getRenderPasses()[0].merge_draws = state.range(1) != 0;
    const std::vector<Sprite> sprites = spritesOf(count);
    engine::ActorBase* const scene = makeScene(*w, sprites);
    const GLuint buffer = baselineBuffer(sprites);
    ActorRenderBatchGenerator generator;
    OpenGLES20Renderer renderer;
    RenderBatch batch;
    double recordTime = 0;
    double executeTime = 0;
    std::uint64_t allocations = 0;
    auto engineFrame = [&] {
        const std::uint64_t before = kr::bench::allocationCount();
        batch.reset();
        recordTime += kr::bench::timed([&] { generator.generate(batch, *w->camera); });
        executeTime += kr::bench::timed([&] { renderer.execute(batch); });
        allocations += kr::bench::allocationCount() - before;
        glFinish();
    };
    engineFrame();  // warm: the entries, the batch, the streams and the mesh buffer exist
    recordTime = 0;
    executeTime = 0;
    allocations = 0;
    const kr::bench::AlternatingTimes times = kr::bench::alternate(
        state, [&] { drawBaseline(*w, buffer, count); }, engineFrame);
    const double baselineTime = times.first;
    const double engineTime = times.second;
    const auto frames = static_cast<double>(state.iterations());
    state.counters["engine_allocations"] = static_cast<double>(allocations) / frames;
    state.counters["record_ms"] = recordTime * 1e3 / frames;
    state.counters["execute_ms"] = executeTime * 1e3 / frames;
    state.counters["engine_ratio"] = engineTime / baselineTime;
    state.counters["engine_ms"] = engineTime * 1e3 / frames;
    state.counters["baseline_ms"] = baselineTime * 1e3 / frames;
    glDeleteBuffers(1, &buffer);
    scene->destroy();
    w->engine->frame();  // lets the destroyed scene go
}

BENCHMARK(BM_SpriteFrame)
    ->ArgsProduct({{1000, 5000, 10000, 20000}, {1, 0}})
    ->ArgNames({"sprites", "merged"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
