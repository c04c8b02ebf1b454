// A frame of N alpha-blended 32 x 32 sprites at 640 x 960 on the headless context: the engine's path
// (the actor walk, the render list's sort and a material that records one draw of the built-in
// sprite mesh per sprite, executed by the ES 2.0 renderer) against a baseline in the same run that
// draws the same quads, colours and blending with raw GL in one call from a buffer filled once.
// Each frame ends with glFinish, so llvmpipe's rasterising is inside the time. "engine_ratio" is the
// engine's frame time over the baseline's; "engine_ms" and "baseline_ms" are the frame times.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "engine/renderer/OpenGLES20Commands.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/NullMaterialBinding.h"
#include "engine/resources/Resources.h"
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

constexpr const char* kSpriteVertex =
    "#version 100\nattribute vec3 v_position;\nuniform mat4 mvp;\nvoid main() { gl_Position = mvp * "
    "vec4(v_position, 1.0); }\n";
constexpr const char* kSpriteFragment =
    "#version 100\nprecision mediump float;\nuniform vec4 color;\nvoid main() { gl_FragColor = color; }\n";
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

// Records each entry as one draw of its mesh in its colour, blended by its alpha.
class SpriteMaterial final : public engine::Material {
public:
    explicit SpriteMaterial(GLuint program)
        : Material(nullptr),
          m_program(program),
          m_mvp(static_cast<std::uint32_t>(glGetUniformLocation(program, "mvp"))),
          m_color(static_cast<std::uint32_t>(glGetUniformLocation(program, "color"))) {}

    [[nodiscard]] std::shared_ptr<engine::MaterialBinding> createBinding() override {
        return std::make_shared<engine::NullMaterialBinding>();
    }
    void apply(RenderBatch& /*batch*/, const RenderPassState& /*pass*/,
               const engine::MaterialBinding& /*binding*/) override {}
    [[nodiscard]] std::shared_ptr<engine::Material> clone() override { return nullptr; }
    void render(RenderBatch& batch, const RenderPassState& pass,
                const std::vector<RenderQueueEntry*>& entries) override {
        engine::Matrix4 projection;
        std::memcpy(projection.m, pass.transforms.projection, sizeof projection.m);
        BlendFuncCommand blend;
        blend.source = 6;
        blend.destination = 7;
        (void)batch.push(blend);
        EnableCommand enable;
        enable.capability = Capability_Blend;
        (void)batch.push(enable);
        UseProgramCommand use;
        use.program = m_program;
        (void)batch.push(use);
        const engine::MeshResource* bound = nullptr;
        for (const RenderQueueEntry* entry : entries) {
            if (entry->mesh == nullptr) {
                continue;
            }
            UniformMatrix4Command mvp;
            mvp.location = m_mvp;
            const engine::Matrix4 m = projection * entry->model_view;
            std::memcpy(mvp.matrix, m.m, sizeof m.m);
            (void)batch.push(mvp);
            UniformVec4Command color;
            color.location = m_color;
            color.values[0] = entry->color.r;
            color.values[1] = entry->color.g;
            color.values[2] = entry->color.b;
            color.values[3] = entry->color.a;
            (void)batch.push(color);
            if (entry->mesh != bound) {
                const engine::VertexDescription& layout = entry->mesh->getVertexDescription();
                const auto position = layout.getElement(0);
                SetVertexAttributeCommand attribute;
                attribute.index = 0;
                attribute.packed =
                    SetVertexAttributeCommand::pack(position->count(), layout.getStride(), position->offset(),
                                                    VertexAttributeType_Float, false);
                (void)batch.push(attribute);
                entry->mesh->bind(batch);
                bound = entry->mesh;
            }
            entry->mesh->draw(batch);
        }
    }

private:
    GLuint m_program;
    std::uint32_t m_mvp;
    std::uint32_t m_color;
};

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

struct World {
    std::unique_ptr<os::display::HeadlessGLContext> context;
    std::unique_ptr<engine::Engine> engine;
    std::shared_ptr<SpriteMaterial> material;
    engine::OrthographicCamera* camera = nullptr;
    GLuint batch_program = 0;
};

World* world() {
    static const std::unique_ptr<World> made = [] {
        auto w = std::make_unique<World>();
        std::string error;
        os::display::GLContextOptions options;
        options.width = kWidth;
        options.height = kHeight;
        w->context = os::display::HeadlessGLContext::create(options, error);
        if (!w->context || !w->context->makeCurrent()) {
            std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
            return std::unique_ptr<World>();
        }
        w->engine = std::make_unique<engine::Engine>();
        w->engine->setViewSize({kWidth, kHeight});
        w->engine->initialize();
        w->engine->created();
        w->material = std::make_shared<SpriteMaterial>(link(kSpriteVertex, kSpriteFragment));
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

template <class F>
double timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SpriteFrame(benchmark::State& state) {
    World* const w = world();
    if (w == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const std::vector<Sprite> sprites = spritesOf(count);
    engine::ActorBase* const scene = makeScene(*w, sprites);
    const GLuint buffer = baselineBuffer(sprites);
    ActorRenderBatchGenerator generator;
    OpenGLES20Renderer renderer;
    RenderBatch batch;
    auto engineFrame = [&] {
        batch.reset();
        generator.generate(batch, *w->camera);
        renderer.execute(batch);
        glFinish();
    };
    engineFrame();  // warm: the entries, the batch and the mesh buffer exist
    double engineTime = 0;
    double baselineTime = 0;
    bool first = true;
    for (auto _ : state) {
        // Alternated, so that both see the same machine load and neither always runs second.
        if (first) {
            baselineTime += timed([&] { drawBaseline(*w, buffer, count); });
            engineTime += timed(engineFrame);
        } else {
            engineTime += timed(engineFrame);
            baselineTime += timed([&] { drawBaseline(*w, buffer, count); });
        }
        first = !first;
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["engine_ratio"] = engineTime / baselineTime;
    state.counters["engine_ms"] = engineTime * 1e3 / frames;
    state.counters["baseline_ms"] = baselineTime * 1e3 / frames;
    glDeleteBuffers(1, &buffer);
    scene->destroy();
    w->engine->frame();  // lets the destroyed scene go
}

BENCHMARK(BM_SpriteFrame)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
