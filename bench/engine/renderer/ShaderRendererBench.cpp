// The shader renderer executing a frame of state commands that each reach GL (alternating
// capabilities, blend factors, scissors and colour masks), against the same GL calls made directly
// and through the renderer's entry-point table. The *_Ratio benchmarks alternate the variants within
// every iteration so that all see the same machine load, and report each one's time over the direct
// calls' ("table_ratio" is the cost of the table alone, "renderer_ratio" that of decoding, the cache
// and the table together).

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "bench/support/Alternating.h"
#include "engine/renderer/GLFunctions.h"
#include "engine/renderer/OpenGLShaderRenderer.h"
#include "engine/renderer/RenderBatch.h"
#include "os/display/HeadlessGLContext.h"

namespace {

using namespace engine::renderer;

// One headless context for the whole run, current on the main thread.
bool ensureContext() {
    static std::unique_ptr<os::display::HeadlessGLContext> context = [] {
        std::string error;
        auto made = os::display::HeadlessGLContext::create({}, error);
        if (!made || !made->makeCurrent()) {
            std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
            return std::unique_ptr<os::display::HeadlessGLContext>();
        }
        return made;
    }();
    return context != nullptr;
}

// Five commands a step, every one of which changes GL state.
constexpr int kCommandsPerStep = 5;

void recordFrame(RenderBatch& batch, int steps) {
    for (int i = 0; i < steps; ++i) {
        const bool odd = (i & 1) != 0;
        EnableCommand enable;
        enable.capability = Capability_Blend;
        DisableCommand disable;
        disable.capability = Capability_Blend;
        if (odd) {
            (void)batch.push(disable);
        } else {
            (void)batch.push(enable);
        }
        BlendFuncCommand blend;
        blend.source = 6;
        blend.destination = odd ? 1U : 7U;
        (void)batch.push(blend);
        ScissorCommand scissor;
        scissor.x = i & 15;
        scissor.width = 32;
        scissor.height = 32;
        (void)batch.push(scissor);
        ColorMaskCommand mask;
        mask.alpha = odd ? 0 : 1;
        (void)batch.push(mask);
        DepthStateCommand depth;
        depth.write_mask = odd ? 0 : 1;
        depth.function = 3;
        (void)batch.push(depth);
    }
}

// The calls of recordFrame's commands made by hand, through `f`.
template <class Functions>
void callDirectly(const Functions& f, int steps) {
    for (int i = 0; i < steps; ++i) {
        const bool odd = (i & 1) != 0;
        (odd ? f.disable : f.enable)(GL_BLEND);
        f.blendFunc(GL_SRC_ALPHA, odd ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        f.scissor(i & 15, 0, 32, 32);
        f.colorMask(1, 1, 1, odd ? 0 : 1);
        f.depthMask(odd ? 0 : 1);
    }
}

// GL's own entry points, as a caller without the table would make them.
struct Direct {
    decltype(&glEnable) enable = &glEnable;
    decltype(&glDisable) disable = &glDisable;
    decltype(&glBlendFunc) blendFunc = &glBlendFunc;
    decltype(&glScissor) scissor = &glScissor;
    decltype(&glColorMask) colorMask = &glColorMask;
    decltype(&glDepthMask) depthMask = &glDepthMask;
};

struct Frame {
    explicit Frame(int count) : steps(count) {
        recordFrame(batch, count);
        renderer.execute(batch);  // warms the depth-function cache once
    }
    void raw() const {
        Direct direct;
        benchmark::DoNotOptimize(direct);
        callDirectly(direct, steps);
    }
    void table() const { callDirectly(gl(), steps); }
    void rendered() { renderer.execute(batch); }

    int steps;
    RenderBatch batch;
    OpenGLShaderRenderer renderer;
};

void BM_DirectGL(benchmark::State& state) {
    if (!ensureContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const Frame frame(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        frame.raw();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kCommandsPerStep);
}

void BM_TableGL(benchmark::State& state) {
    if (!ensureContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const Frame frame(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        frame.table();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kCommandsPerStep);
}

void BM_RendererExecute(benchmark::State& state) {
    if (!ensureContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    Frame frame(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        frame.rendered();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kCommandsPerStep);
}

void BM_Ratio(benchmark::State& state) {
    if (!ensureContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    Frame frame(static_cast<int>(state.range(0)));
    double raw = 0;
    double table = 0;
    double rendered = 0;
    int turn = 0;
    for (auto _ : state) {
        // The order rotates so that no variant always runs on a cache the previous one warmed.
        for (int k = 0; k < 3; ++k) {
            switch ((turn + k) % 3) {
                case 0:
                    raw += kr::bench::timed([&] { frame.raw(); });
                    break;
                case 1:
                    table += kr::bench::timed([&] { frame.table(); });
                    break;
                default:
                    rendered += kr::bench::timed([&] { frame.rendered(); });
                    break;
            }
        }
        ++turn;
    }
    state.counters["table_ratio"] = table / raw;
    state.counters["renderer_ratio"] = rendered / raw;
    state.counters["direct_ns_per_call"] =
        raw * 1e9 / static_cast<double>(state.iterations() * state.range(0) * kCommandsPerStep);
}

BENCHMARK(BM_DirectGL)->Arg(1024);
BENCHMARK(BM_TableGL)->Arg(1024);
BENCHMARK(BM_RendererExecute)->Arg(1024);
BENCHMARK(BM_Ratio)->Arg(1024)->Arg(8192);

}  // namespace
