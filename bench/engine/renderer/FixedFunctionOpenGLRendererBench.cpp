// The fixed-function renderer executing a frame of sprite draws as the fixed-function materials
// record them: per draw the texture unit with its environment, the texture, the vertex layout and
// buffer (all as the previous draw had them), a colour and a model-view matrix that change, and a draw
// of no vertices. Against the baseline of the same GL calls made directly without any cache (every
// unit, environment, array and pointer set for every draw), in the same run: "renderer_ratio" is the
// renderer's time over the direct calls'.

#include <cstdio>
#include <memory>
#include <string>

#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include "bench/support/RendererFrames.h"
#include "engine/renderer/FixedFunctionCommands.h"
#include "engine/renderer/FixedFunctionOpenGLRenderer.h"
#include "engine/renderer/RenderBatch.h"
#include "os/display/HeadlessGLContext.h"

namespace {

using namespace engine::renderer;
using engine::VertexDescription;

struct Setup {
    std::unique_ptr<os::display::HeadlessGLContext> context;
    GLuint texture = 0;
    GLuint buffer = 0;
};

// One headless ES 1.1 context, texture and buffer for the whole run, current on the main thread.
const Setup* setup() {
    static const std::unique_ptr<Setup> made = [] {
        auto s = std::make_unique<Setup>();
        std::string error;
        os::display::GLContextOptions options;
        options.es_version = 1;
        s->context = os::display::HeadlessGLContext::create(options, error);
        if (!s->context || !s->context->makeCurrent()) {
            std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
            return std::unique_ptr<Setup>();
        }
        glGenTextures(1, &s->texture);
        glGenBuffers(1, &s->buffer);
        glBindBuffer(GL_ARRAY_BUFFER, s->buffer);
        glBufferData(GL_ARRAY_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
        return s;
    }();
    return made.get();
}

VertexDescription spriteLayout() {
    VertexDescription layout;
    layout.setElement(VertexDescription::Slot_Vertex,
                      VertexDescription::Element::make(VertexDescription::DataType_F32, 3, 0));
    layout.setElement(VertexDescription::Slot_TexCoord,
                      VertexDescription::Element::make(VertexDescription::DataType_F32, 2, 12));
    layout.setStride(20);
    return layout;
}

void modelView(float* m, int draw) {
    for (int i = 0; i < 16; ++i) {
        m[i] = i % 5 == 0 ? 1.0F : 0.0F;
    }
    m[3] = static_cast<float>(draw) * 0.001F;
}

void recordFrame(RenderBatch& batch, const Setup& s, int draws) {
    const SetVertexLayoutCommand layout = SetVertexLayoutCommand::make(spriteLayout());
    for (int i = 0; i < draws; ++i) {
        EnableTextureUnitCommand unit;
        unit.has_environment = 1;
        unit.environment.setField(TextureEnvironment::Field_Mode, TextureEnvironment::Mode_Combine);
        (void)batch.push(unit);
        BindTextureCommand bind;
        bind.texture = s.texture;
        (void)batch.push(bind);
        ColorCommand color;
        color.red = static_cast<float>(i % 7) / 7.0F;
        color.green = color.blue = color.alpha = 1.0F;
        (void)batch.push(color);
        LoadModelViewMatrixCommand matrix;
        modelView(matrix.matrix, i);
        (void)batch.push(matrix);
        (void)batch.push(layout);
        BindVertexBufferCommand vertices;
        vertices.buffer = s.buffer;
        (void)batch.push(vertices);
        DrawArraysCommand draw;
        draw.primitive = 5;
        (void)batch.push(draw);
    }
}

// The same frame without a cache: every call of every draw.
void callDirectly(const Setup& s, int draws) {
    static const GLenum kEnvironment[][2] = {
        {GL_COMBINE_RGB, GL_MODULATE}, {GL_COMBINE_ALPHA, GL_MODULATE},
        {GL_SRC0_RGB, GL_TEXTURE},     {GL_OPERAND0_RGB, GL_SRC_COLOR},
        {GL_SRC0_ALPHA, GL_TEXTURE},   {GL_OPERAND0_ALPHA, GL_SRC_ALPHA},
        {GL_SRC1_RGB, GL_PREVIOUS},    {GL_OPERAND1_RGB, GL_SRC_COLOR},
        {GL_SRC1_ALPHA, GL_PREVIOUS},  {GL_OPERAND1_ALPHA, GL_SRC_ALPHA},
        {GL_SRC2_RGB, GL_CONSTANT},    {GL_OPERAND2_RGB, GL_SRC_ALPHA},
        {GL_SRC2_ALPHA, GL_CONSTANT},  {GL_OPERAND2_ALPHA, GL_SRC_ALPHA},
    };
    float m[16];
    for (int i = 0; i < draws; ++i) {
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        for (const auto& [name, value] : kEnvironment) {
            glTexEnvi(GL_TEXTURE_ENV, name, static_cast<GLint>(value));
        }
        glBindTexture(GL_TEXTURE_2D, s.texture);
        glColor4f(static_cast<float>(i % 7) / 7.0F, 1.0F, 1.0F, 1.0F);
        modelView(m, i);
        float transposed[16];
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                transposed[4 * c + r] = m[4 * r + c];
            }
        }
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(transposed);
        glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 20, reinterpret_cast<const void*>(12));
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 20, nullptr);
        glDrawArrays(GL_TRIANGLES, 0, 0);
    }
}

void BM_FixedFunctionRendererFrame(benchmark::State& state) {
    kr::bench::timeRendererFrame<FixedFunctionOpenGLRenderer, RenderBatch>(state, setup(), recordFrame);
}

void BM_FixedFunctionRendererRatio(benchmark::State& state) {
    kr::bench::compareRendererFrame<FixedFunctionOpenGLRenderer, RenderBatch>(state, setup(), recordFrame,
                                                                              callDirectly);
}

BENCHMARK(BM_FixedFunctionRendererFrame)->Arg(1000);
BENCHMARK(BM_FixedFunctionRendererRatio)->Arg(1000)->Arg(4000);

}  // namespace
