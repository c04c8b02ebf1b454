// The OpenGL ES 2.0 renderer executing a frame of draws as materials record them: per draw the
// program, four vec4 uniforms of which only one differs from the previous draw, two vertex attributes
// that stay the same, the vertex buffer and a draw of no vertices. Against the baseline of the same
// GL calls made directly without any cache (every uniform and attribute sent for every draw), in the
// same run: "renderer_ratio" is the renderer's time over the direct calls'.

#include <cstdio>
#include <memory>
#include <string>

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "bench/support/RendererFrames.h"
#include "engine/renderer/OpenGLES20Commands.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/RenderBatch.h"
#include "os/display/HeadlessGLContext.h"

namespace {

using namespace engine::renderer;

constexpr const char* kVertex =
    "#version 100\nattribute vec3 v_position;\nattribute vec2 v_tex_coord_0;\nuniform vec4 a;\nuniform vec4 "
    "b;\n"
    "uniform vec4 c;\nuniform vec4 d;\nvarying vec2 uv;\nvoid main() { uv = v_tex_coord_0; gl_Position = "
    "vec4(v_position, 1.0) * a + b + c + d; }\n";
constexpr const char* kFragment =
    "#version 100\nprecision mediump float;\nvarying vec2 uv;\nvoid main() { gl_FragColor = vec4(uv, 0.0, "
    "1.0); }\n";

struct Setup {
    std::unique_ptr<os::display::HeadlessGLContext> context;
    GLuint program = 0;
    GLint locations[4] = {};
    GLuint buffer = 0;
};

GLuint compile(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// One headless context and program for the whole run, current on the main thread.
const Setup* setup() {
    static const std::unique_ptr<Setup> made = [] {
        auto s = std::make_unique<Setup>();
        std::string error;
        s->context = os::display::HeadlessGLContext::create({}, error);
        if (!s->context || !s->context->makeCurrent()) {
            std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
            return std::unique_ptr<Setup>();
        }
        s->program = glCreateProgram();
        glAttachShader(s->program, compile(GL_VERTEX_SHADER, kVertex));
        glAttachShader(s->program, compile(GL_FRAGMENT_SHADER, kFragment));
        glBindAttribLocation(s->program, 0, "v_position");
        glBindAttribLocation(s->program, 3, "v_tex_coord_0");
        glLinkProgram(s->program);
        const char* const names[4] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            s->locations[i] = glGetUniformLocation(s->program, names[i]);
        }
        glGenBuffers(1, &s->buffer);
        glBindBuffer(GL_ARRAY_BUFFER, s->buffer);
        glBufferData(GL_ARRAY_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
        return s;
    }();
    return made.get();
}

float valueOf(int draw, int uniform) {
    return uniform == 3 ? static_cast<float>(draw) : 1.0F + static_cast<float>(uniform);
}

void recordFrame(RenderBatch& batch, const Setup& s, int draws) {
    for (int i = 0; i < draws; ++i) {
        UseProgramCommand use;
        use.program = s.program;
        (void)batch.push(use);
        for (int u = 0; u < 4; ++u) {
            UniformVec4Command uniform;
            uniform.location = static_cast<std::uint32_t>(s.locations[u]);
            for (float& v : uniform.values) {
                v = valueOf(i, u);
            }
            (void)batch.push(uniform);
        }
        SetVertexAttributeCommand position;
        position.index = 0;
        position.packed = SetVertexAttributeCommand::pack(3, 20, 0, VertexAttributeType_Float, false);
        (void)batch.push(position);
        SetVertexAttributeCommand coordinate;
        coordinate.index = 3;
        coordinate.packed = SetVertexAttributeCommand::pack(2, 20, 12, VertexAttributeType_Float, false);
        (void)batch.push(coordinate);
        BindVertexBufferCommand bind;
        bind.buffer = s.buffer;
        (void)batch.push(bind);
        DrawArraysCommand draw;
        draw.primitive = 5;
        (void)batch.push(draw);
    }
}

// The same frame without a cache: every call of every draw.
void callDirectly(const Setup& s, int draws) {
    for (int i = 0; i < draws; ++i) {
        glUseProgram(s.program);
        for (int u = 0; u < 4; ++u) {
            const float v = valueOf(i, u);
            const float values[4] = {v, v, v, v};
            glUniform4fv(s.locations[u], 1, values);
        }
        glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
        glDrawArrays(GL_TRIANGLES, 0, 0);
    }
}

void BM_ES20RendererFrame(benchmark::State& state) {
    kr::bench::timeRendererFrame<OpenGLES20Renderer, RenderBatch>(state, setup(), recordFrame);
}

void BM_ES20RendererRatio(benchmark::State& state) {
    kr::bench::compareRendererFrame<OpenGLES20Renderer, RenderBatch>(state, setup(), recordFrame,
                                                                     callDirectly);
}

BENCHMARK(BM_ES20RendererFrame)->Arg(1000);
BENCHMARK(BM_ES20RendererRatio)->Arg(1000)->Arg(4000);

}  // namespace
