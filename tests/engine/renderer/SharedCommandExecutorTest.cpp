// The shared commands (ops 0-25) driven through both renderers that run them: the fixed-function one
// on an OpenGL ES 1.1 context and the shader one on ES 2.0. Each test is written once and expects the
// same of both, except where the pipelines differ (the framebuffer entry point's name, and the ops and
// capabilities only the fixed-function pipeline has).

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/FixedFunctionOpenGLRenderer.h"
#include "engine/renderer/OpenGLShaderRenderer.h"
#include "engine/renderer/RenderBatch.h"
#include "os/display/HeadlessGLContext.h"
#include "os/display/Pixels.h"
#include "tests/support/GLCallLog.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace {

using namespace engine::renderer;
using kr::test::GLCall;
using kr::test::GLCallLog;
using kr::test::ScopedDeviceSetting;

// Width and height differ, so code that swaps them cannot pass the read-back tests unnoticed.
constexpr int kWidth = 64;
constexpr int kHeight = 32;
// ES 1.1's query of the projection matrix, which ES 2.0's header does not name.
constexpr GLenum kProjectionMatrix = 0x0BA7;

// What the typed tests need to know about one pipeline. ShaderPipeline must offer the same member
// names, because each test body is compiled against both.
struct FixedFunctionPipeline {
    using Renderer = FixedFunctionOpenGLRenderer;
    static constexpr int kESVersion = 1;
    static constexpr bool kFixedFunction = true;
    // The prefix of this renderer's warnings. Tests compare whole messages, so it has to match the
    // printed text exactly.
    static constexpr const char* kExecute = "FixedFunctionOpenGLRenderer::execute";
    static constexpr const char* kBindFramebuffer = "glBindFramebufferOES";

    // The projection GL was given, in GL's order.
    static std::vector<float> projection(const Renderer& /*renderer*/) {
        // glGetFloatv writes 16 floats through the pointer, so the vector needs its full size
        // first. The context must still be current, and the matrix must really have reached GL.
        std::vector<float> m(16);
        glGetFloatv(kProjectionMatrix, m.data());
        return m;
    }
};

// The ES 2.0 counterpart, where no GL call is expected for the operations that belong to the
// fixed-function pipeline.
struct ShaderPipeline {
    using Renderer = OpenGLShaderRenderer;
    static constexpr int kESVersion = 2;
    static constexpr bool kFixedFunction = false;
    static constexpr const char* kExecute = "OpenGLShaderRenderer::execute";
    static constexpr const char* kBindFramebuffer = "glBindFramebuffer";

    // The projection the renderer keeps for its programs' uniforms.
    static std::vector<float> projection(const Renderer& renderer) {
        // ES 2.0 has no projection matrix in GL to query, so the value comes from the renderer
        // itself. The 16 floats are copied out and stay valid after the renderer changes.
        const float* m = renderer.transformBlock().projection;
        return {m, m + 16};
    }
};

template <class Command>
void push(RenderBatch& batch, const Command& command) {
    // A fatal assertion leaves only this helper, not the calling test. A failed push is reported
    // and the test goes on with a batch that lacks the command.
    ASSERT_NE(batch.push(command), nullptr);
}

// The capability is an index into the renderers' table, not a GL enum. Fields that these builders
// do not set keep the command's defaults.
EnableCommand enable(std::uint32_t capability) {
    EnableCommand c;
    c.capability = capability;
    return c;
}
DisableCommand disable(std::uint32_t capability) {
    DisableCommand c;
    c.capability = capability;
    return c;
}
ClearCommand clearColor(float r, float g, float b, float a) {
    ClearCommand c;
    // The flag must be exactly 1 to count. The depth and stencil flags stay at their defaults,
    // which clear nothing, so this clears colour alone.
    c.clear_color = 1;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.alpha = a;
    return c;
}
ViewportCommand viewport(int x, int y, int width, int height) {
    ViewportCommand c;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    return c;
}
ScissorCommand scissor(int x, int y, int width, int height) {
    ScissorCommand c;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    return c;
}
DepthStateCommand depthState(bool mask, std::uint32_t function) {
    DepthStateCommand c;
    // The function is a table index: 3 comes out as GL_LEQUAL, and 8 is already outside the table.
    c.write_mask = mask ? 1 : 0;
    c.function = function;
    return c;
}
// Both factors are table indices: 6 becomes GL_SRC_ALPHA, 7 GL_ONE_MINUS_SRC_ALPHA and 1 GL_ONE.
BlendFuncCommand blend(std::uint32_t source, std::uint32_t destination) {
    BlendFuncCommand c;
    c.source = source;
    c.destination = destination;
    return c;
}
// Unlike the indices above, this is GL's own framebuffer name and is passed on unchanged.
BindFramebufferCommand framebuffer(std::uint32_t name) {
    BindFramebufferCommand c;
    c.framebuffer = name;
    return c;
}
// Face 0 selects GL_FRONT, 1 GL_BACK and 2 GL_FRONT_AND_BACK; 3 is refused.
CullFaceCommand cull(std::uint32_t face) {
    CullFaceCommand c;
    c.face = face;
    return c;
}

// Gives each test a current context of the pipeline's ES version. Tests create their renderers in
// the body, after SetUp has made the context current.
template <class Pipeline>
class SharedCommands : public ::testing::Test {
protected:
    using Renderer = typename Pipeline::Renderer;

    void SetUp() override {
        // If no context can be made, the fatal failure in SetUp keeps the test body from running
        // without one.
        context = kr::test::makeCurrentGLContext(kWidth, kHeight, Pipeline::kESVersion);
        ASSERT_NE(context, nullptr);
    }
    // Runs after the test body has ended, so renderers local to the body are destroyed while the
    // context still exists.
    void TearDown() override { context.reset(); }

    // The calls one execution of `batch` makes, swallowed before they reach GL.
    static std::vector<GLCall> callsOf(Renderer& renderer, RenderBatch& batch) {
        // The log lives for this one execution. As the calls are swallowed, batches may name
        // buffers and framebuffers that were never created, such as buffer 4. Nothing is drawn
        // either, so tests that read back pixels or GL state call execute() directly.
        const GLCallLog log(GLCallLog::Mode::Swallow);
        renderer.execute(batch);
        return log.calls();
    }
    // `calls` as this pipeline names them: the framebuffer entry point is an extension in ES 1.1.
    static std::vector<GLCall> named(std::vector<GLCall> calls) {
        // Works on its own copy of the list. Under ES 1.1 "glBindFramebuffer" turns into
        // "glBindFramebufferOES"; for the shader pipeline the name is replaced by itself.
        for (GLCall& call : calls) {
            if (call.name == "glBindFramebuffer") {
                call.name = Pipeline::kBindFramebuffer;
            }
        }
        return calls;
    }
    [[nodiscard]] static std::vector<int> pixel(const os::display::Pixels& pixels, int x, int y) {
        // Four bytes in the order red, green, blue, alpha, widened to int so they compare with
        // plain lists such as {255, 0, 0, 255}.
        const std::uint8_t* p = pixels.at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<os::display::HeadlessGLContext> context;
};

using Pipelines = ::testing::Types<FixedFunctionPipeline, ShaderPipeline>;
// Every TYPED_TEST below runs once for each pipeline, with TypeParam naming the one in use.
TYPED_TEST_SUITE(SharedCommands, Pipelines);

// ---------------------------------------------------------------------------------------------
// Pixels read back

TYPED_TEST(SharedCommands, AClearInRedReadsBackRed) {
    typename TestFixture::Renderer renderer;
    RenderBatch batch;
    // The framebuffer is bound before the clear so that the clear lands where the pixels are read.
    // GL clears ignore the viewport, and the scissor test starts disabled, so the whole surface
    // must turn red.
    push(batch, BindDefaultFramebufferCommand{});
    push(batch, viewport(0, 0, kWidth, kHeight));
    push(batch, clearColor(1, 0, 0, 1));
    renderer.execute(batch);
    const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);
    // Checked before the loops, which would otherwise index pixels that a failed read did not
    // deliver.
    ASSERT_EQ(pixels.width, kWidth);
    // Mismatches are counted and checked once, so a failure prints one number and not up to 64 *
    // 32 = 2048 messages.
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            wrong += this->pixel(pixels, x, y) == std::vector<int>{255, 0, 0, 255} ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Clears are cut by the scissor rectangle and the colour mask, as GL's own clears are.
TYPED_TEST(SharedCommands, AScissoredClearColoursOnlyItsRectangle) {
    // The rectangle and mask apply to the second, white clear; `inside` is the colour expected
    // within the rectangle afterwards.
    struct Case {
        int x, y, width, height;
        ColorMaskCommand mask;
        std::vector<int> inside;
    };
    ColorMaskCommand all;
    ColorMaskCommand redOnly;
    // Red and alpha keep their default of being written. White over blue through this mask changes
    // red alone to 255 and leaves green at 0, giving {255, 0, 255, 255}.
    redOnly.green = 0;
    redOnly.blue = 0;
    // The third rectangle would end at x = 80 and y = 50. On a 64 x 32 surface only 14 x 12 of its
    // pixels exist, and those must turn white.
    const std::vector<Case> cases = {
        {8, 4, 16, 8, all, {255, 255, 255, 255}},
        {0, 0, 1, 1, all, {255, 255, 255, 255}},
        {50, 20, 30, 30, all, {255, 255, 255, 255}},   // runs past the framebuffer's corner
        {10, 10, 20, 5, redOnly, {255, 0, 255, 255}},  // blue kept where red was written
    };
    // One renderer serves all cases, so its caches and GL's state carry over from one case to the
    // next.
    typename TestFixture::Renderer renderer;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        RenderBatch batch;
        push(batch, BindDefaultFramebufferCommand{});
        // The previous case left the scissor test on. It has to be off, and the mask fully open,
        // before the blue clear, or that clear would miss part of the surface and old white pixels
        // would remain.
        push(batch, disable(Capability_ScissorTest));
        push(batch, ColorMaskCommand{});
        push(batch, clearColor(0, 0, 1, 1));
        push(batch, enable(Capability_ScissorTest));
        push(batch, scissor(c.x, c.y, c.width, c.height));
        // Recorded after the blue clear and before the white one, so it limits only the latter.
        push(batch, c.mask);
        push(batch, clearColor(1, 1, 1, 1));
        push(batch, ColorMaskCommand{});
        renderer.execute(batch);
        const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);
        ASSERT_EQ(pixels.width, kWidth);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The right and upper bounds are exclusive: the case at 0,0 with size 1x1 covers
                // pixel (0, 0) and no other.
                const bool in = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
                if (this->pixel(pixels, x, y) != (in ? c.inside : std::vector<int>{0, 0, 255, 255})) {
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// The calls each command makes, counted through the entry-point tables

// Each case runs on a fresh renderer, whose caches know nothing yet. `fixed_function` is what the
// fixed-function pipeline calls where it differs from `calls`.
TYPED_TEST(SharedCommands, EachCachedStateSkipsOnlyWhatIsAlreadyInForce) {
    // `record` fills the batch and `calls` lists the GL calls expected from one execution of it,
    // in order and with arguments.
    struct Case {
        const char* name;
        std::function<void(RenderBatch&)> record;
        std::vector<GLCall> calls;
        std::optional<std::vector<GLCall>> fixed_function;
    };
    const std::vector<Case> cases = {
        {"the same depth function with another mask",
         [](RenderBatch& b) {
             // The mask changes from 1 to 0 and is sent both times, while function 3 is sent only
             // once. The two halves of the command are therefore judged separately.
             push(b, depthState(true, 3));
             push(b, depthState(false, 3));
         },
         {{"glDepthMask", {1}}, {"glDepthFunc", {GL_LEQUAL}}, {"glDepthMask", {0}}}},
        {"a blend change of the destination only sends both factors",
         [](RenderBatch& b) {
             // The second command repeats the first and makes no call. In the third only the
             // destination differs, but glBlendFunc takes both factors, so the source goes along
             // again.
             push(b, blend(6, 7));
             push(b, blend(6, 7));
             push(b, blend(6, 1));
         },
         {{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}}, {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE}}}},
        {"the default framebuffer after binding its name",
         [](RenderBatch& b) {
             // Both kinds of bind share one cached name. The default framebuffer is 0 here, so
             // asking for it right after binding 0 does nothing; after 5 has been bound it needs a
             // call.
             push(b, framebuffer(0));
             push(b, BindDefaultFramebufferCommand{});
             push(b, framebuffer(5));
             push(b, BindDefaultFramebufferCommand{});
         },
         {{"glBindFramebuffer", {GL_FRAMEBUFFER, 0}},
          {"glBindFramebuffer", {GL_FRAMEBUFFER, 5}},
          {"glBindFramebuffer", {GL_FRAMEBUFFER, 0}}}},
        {"a depth-only clear turns the depth mask on first",
         [](RenderBatch& b) {
             // GL's depth clear obeys the depth mask. With writes left off by this command,
             // glClear would leave the depth buffer as it was, so glDepthMask(1) has to come
             // before it.
             push(b, depthState(false, 3));
             ClearCommand c;
             c.clear_depth = 1;
             c.depth = 0.5F;
             push(b, c);
         },
         {{"glDepthMask", {0}},
          {"glDepthFunc", {GL_LEQUAL}},
          {"glClearDepthf", {0.5}},
          {"glDepthMask", {1}},
          {"glClear", {GL_DEPTH_BUFFER_BIT}}}},
        {"a clear of every buffer",
         [](RenderBatch& b) {
             // The three buffers are cleared by a single glClear with the bits combined. The clear
             // values must be sent earlier, because glClear uses whatever values are in force when
             // it is called.
             ClearCommand c = clearColor(0.5F, 0.25F, 0, 1);
             c.clear_depth = 1;
             c.depth = 1;
             c.clear_stencil = 1;
             c.stencil = 3;
             push(b, c);
         },
         {{"glClearColor", {0.5, 0.25, 0, 1}},
          {"glClearDepthf", {1}},
          {"glDepthMask", {1}},
          {"glClearStencil", {3}},
          {"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}}}},
        {"a clear of nothing", [](RenderBatch& b) { push(b, ClearCommand{}); }, {}},
        {"clear flags other than 1 clear nothing",
         [](RenderBatch& b) {
             // The flags are compared with 1, not tested for being nonzero. With 2 or 255 in all
             // three, neither the clear values nor glClear are sent.
             for (const std::uint8_t flag : {2, 255}) {
                 ClearCommand c = clearColor(1, 1, 1, 1);
                 c.clear_color = flag;
                 c.clear_depth = flag;
                 c.clear_stencil = flag;
                 push(b, c);
             }
         },
         {}},
        {"the same viewport twice, then another",
         [](RenderBatch& b) {
             // All four numbers belong to the cached value: the third command differs only in y, 1
             // after 0, and that is enough to send it.
             push(b, viewport(0, 0, 10, 10));
             push(b, viewport(0, 0, 10, 10));
             push(b, viewport(0, 1, 10, 10));
         },
         {{"glViewport", {0, 0, 10, 10}}, {"glViewport", {0, 1, 10, 10}}}},
        {"scissors and colour masks always reach GL",
         [](RenderBatch& b) {
             // Repeats are sent again for these two states, so code that changes them cannot count
             // on duplicates being dropped.
             push(b, scissor(1, 2, 3, 4));
             push(b, scissor(1, 2, 3, 4));
             ColorMaskCommand mask;
             mask.alpha = 0;
             push(b, mask);
             push(b, mask);
         },
         {{"glScissor", {1, 2, 3, 4}},
          {"glScissor", {1, 2, 3, 4}},
          {"glColorMask", {1, 1, 1, 0}},
          {"glColorMask", {1, 1, 1, 0}}}},
        {"line width and index buffer",
         [](RenderBatch& b) {
             // Each value is recorded twice and sent once. Buffer 9 goes to the element array
             // target.
             LineWidthCommand width;
             width.width = 2;
             push(b, width);
             push(b, width);
             BindIndexBufferCommand indices;
             indices.buffer = 9;
             push(b, indices);
             push(b, indices);
         },
         {{"glLineWidth", {2}}, {"glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 9}}}},
        {"a capability enabled and disabled twice each",
         [](RenderBatch& b) {
             // Going from on to off is a change and is sent; repeating either is not. The depth
             // test is tracked apart from blending, so its first enable is sent as well.
             push(b, enable(Capability_Blend));
             push(b, enable(Capability_Blend));
             push(b, disable(Capability_Blend));
             push(b, disable(Capability_Blend));
             push(b, enable(Capability_DepthTest));
         },
         {{"glEnable", {GL_BLEND}}, {"glDisable", {GL_BLEND}}, {"glEnable", {GL_DEPTH_TEST}}}},
        {"culling enables once and selects the face every time",
         [](RenderBatch& b) {
             // The command does two things: it turns GL_CULL_FACE on, which is cached after the
             // first one, and selects the face, which is sent for all three.
             push(b, cull(1));
             push(b, cull(0));
             push(b, cull(2));
         },
         {{"glEnable", {GL_CULL_FACE}},
          {"glCullFace", {GL_BACK}},
          {"glCullFace", {GL_FRONT}},
          {"glCullFace", {GL_FRONT_AND_BACK}}}},
        {"a repeated vertex buffer binds once",
         [](RenderBatch& b) {
             // The second bind happens within the same execution, where the cached name still
             // holds; a new execution would bind again.
             BindVertexBufferCommand bind;
             bind.buffer = 4;
             push(b, bind);
             push(b, bind);
         },
         {{"glBindBuffer", {GL_ARRAY_BUFFER, 4}}}},
        {"texture parameters and draws",
         [](RenderBatch& b) {
             // One wrap command sets both directions, S and T. Mode 1 is GL_REPEAT and mode 0
             // GL_CLAMP_TO_EDGE.
             TextureWrapCommand wrap;
             wrap.mode = 1;
             push(b, wrap);
             wrap.mode = 0;
             push(b, wrap);
             TextureFilterCommand filter;
             // One filter index sets two parameters. Magnification never uses mipmaps, so it gets
             // just the filter within a level: 3 pairs GL_LINEAR_MIPMAP_NEAREST with GL_LINEAR,
             // and 4 pairs GL_NEAREST_MIPMAP_LINEAR with GL_NEAREST.
             filter.filter = 3;
             push(b, filter);
             filter.filter = 4;
             push(b, filter);
             DrawArraysCommand arrays;
             // A table index and not GL's own number: 4 gives GL_TRIANGLE_FAN here, although GL's
             // value 4 is GL_TRIANGLES.
             arrays.primitive = 4;
             arrays.first = 2;
             arrays.count = 6;
             push(b, arrays);
             DrawElementsCommand elements;
             elements.count = 36;
             elements.offset = 8;
             // Packs the primitive index and the size of one index in bytes: 5 and 2 give
             // GL_TRIANGLES with GL_UNSIGNED_SHORT, and below, 6 and 1 give GL_POINTS with
             // GL_UNSIGNED_BYTE. The offset of 8 is handed to glDrawElements unchanged.
             elements.packed = DrawElementsCommand::pack(5, 2);
             push(b, elements);
             elements.packed = DrawElementsCommand::pack(6, 1);
             push(b, elements);
         },
         {{"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST}},
          {"glDrawArrays", {GL_TRIANGLE_FAN, 2, 6}},
          {"glDrawElements", {GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, 8}},
          {"glDrawElements", {GL_POINTS, 36, GL_UNSIGNED_BYTE, 8}}}},
        {"a repeated colour",
         [](RenderBatch& b) {
             // The shader pipeline makes no GL call for a colour. The fixed-function one skips the
             // repeat and sends all four components again when only alpha changes.
             ColorCommand color;
             color.red = 0.5F;
             color.alpha = 1;
             push(b, color);
             push(b, color);
             color.alpha = 0.5F;
             push(b, color);
         },
         {},
         std::vector<GLCall>{{"glColor4f", {0.5, 0, 0, 1}}, {"glColor4f", {0.5, 0, 0, 0.5}}}},
        {"line stipple", [](RenderBatch& b) { push(b, LineStippleCommand{}); }, {}},
        {"capabilities 4-6, which neither pipeline has, are still cached",
         [](RenderBatch& b) {
             // Capability 4 is enabled twice and 6 is enabled, then disabled, so neither a repeat
             // nor a real change may produce a GL call.
             for (const std::uint32_t capability : {4U, 5U, 6U, 4U}) {
                 push(b, enable(capability));
             }
             push(b, disable(6));
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A renderer per case keeps one case's cached state from hiding the calls of the next.
        typename TestFixture::Renderer renderer;
        RenderBatch batch;
        c.record(batch);
        // The special list is used only if the pipeline is fixed-function and the case has one;
        // otherwise both pipelines must match `calls`.
        const std::vector<GLCall> expected =
            TypeParam::kFixedFunction && c.fixed_function ? *c.fixed_function : c.calls;
        EXPECT_EQ(this->callsOf(renderer, batch), this->named(expected));
    }
}

// Point parameters, point sprites and fog exist only in the fixed-function pipeline; the shader one
// makes no call for them. (What the fixed-function calls leave in GL is that renderer's own test.)
TYPED_TEST(SharedCommands, OpsOfTheFixedFunctionPipelineReachOnlyIt) {
    // Only the names of the calls are compared here, not their arguments.
    struct Case {
        const char* name;
        std::function<void(RenderBatch&)> record;
        std::vector<std::string> fixed_function;
    };
    const std::vector<Case> cases = {
        {"point parameters, the size cached",
         [](RenderBatch& b) {
             // The repeated size of 4 is sent once, but glPointParameterfv goes out for both
             // commands.
             PointParametersCommand point;
             point.size = 4;
             push(b, point);
             push(b, point);
         },
         {"glPointParameterfv", "glPointSize", "glPointParameterfv"}},
        {"point sprites on and off",
         [](RenderBatch& b) {
             // Turning capability 7 on takes four calls, which also select the texture unit. The
             // repeat adds none, and turning it off needs just glDisable and glTexEnvi.
             push(b, enable(7));
             push(b, enable(7));
             push(b, disable(7));
         },
         {"glEnable", "glActiveTexture", "glClientActiveTexture", "glTexEnvi", "glDisable", "glTexEnvi"}},
        {"fog on, once",
         [](RenderBatch& b) {
             // Capability 8 is the last index in the table; 9 is refused.
             push(b, enable(8));
             push(b, enable(8));
         },
         {"glEnable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typename TestFixture::Renderer renderer;
        RenderBatch batch;
        c.record(batch);
        const GLCallLog log(GLCallLog::Mode::Swallow);
        renderer.execute(batch);
        // For the shader pipeline the list must be empty: the commands are accepted without a
        // single call.
        EXPECT_EQ(log.names(), TypeParam::kFixedFunction ? c.fixed_function : std::vector<std::string>{});
    }
}

TYPED_TEST(SharedCommands, CapabilitiesStayKnownAcrossFramesUnlessTheDeviceSaysOtherwise) {
    for (const bool mayModify : {false, true}) {
        SCOPED_TRACE(mayModify);
        // Made before the renderer, so it is in force whether the renderer reads it when
        // constructed or when executing.
        const ScopedDeviceSetting setting("platform.may_modify_opengl_state_outside_renderloop", mayModify);
        typename TestFixture::Renderer renderer;
        RenderBatch batch;
        push(batch, enable(Capability_DepthTest));
        const std::vector<GLCall> once = {{"glEnable", {GL_DEPTH_TEST}}};
        // The same renderer runs the same batch twice. The first run always has to enable the
        // depth test; the second repeats it only if other code may have changed GL's state in
        // between.
        EXPECT_EQ(this->callsOf(renderer, batch), once);
        EXPECT_EQ(this->callsOf(renderer, batch), mayModify ? once : std::vector<GLCall>{});
    }
}

// Buffer and framebuffer bindings are made by others between frames (mesh uploads, render targets),
// so every execution binds again.
TYPED_TEST(SharedCommands, BindingsAreForgottenByEveryExecution) {
    typename TestFixture::Renderer renderer;
    RenderBatch batch;
    BindVertexBufferCommand vertices;
    vertices.buffer = 4;
    push(batch, vertices);
    BindIndexBufferCommand indices;
    indices.buffer = 6;
    push(batch, indices);
    push(batch, BindDefaultFramebufferCommand{});
    push(batch, viewport(0, 0, 8, 8));
    // Four calls, with the viewport last, so that the first three are the bindings which a second
    // run must make again.
    const std::vector<GLCall> first = this->named({{"glBindBuffer", {GL_ARRAY_BUFFER, 4}},
                                                   {"glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 6}},
                                                   {"glBindFramebuffer", {GL_FRAMEBUFFER, 0}},
                                                   {"glViewport", {0, 0, 8, 8}}});
    // The batch is not used up by an execution, so it can be run again unchanged.
    EXPECT_EQ(this->callsOf(renderer, batch), first);
    // The viewport is the stream's alone and stays known.
    EXPECT_EQ(this->callsOf(renderer, batch), std::vector<GLCall>(first.begin(), first.begin() + 3));
}

// Op 6 says whether op 0's matrices arrive for transposing; every execution starts transposing.
TYPED_TEST(SharedCommands, TheMatrixOrderDecidesWhetherTheProjectionIsTransposed) {
    SetTransformsCommand transforms;
    for (int i = 0; i < 16; ++i) {
        // The values 1 to 16 are all different, so an element in the wrong place cannot go
        // unnoticed.
        transforms.block.projection[i] = static_cast<float>(i + 1);
    }
    std::vector<float> asRecorded(transforms.block.projection, transforms.block.projection + 16);
    std::vector<float> transposed(16);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Swaps rows and columns: the value 2, at row 0 and column 1, moves from index 1 to
            // index 4.
            transposed[4 * c + r] = asRecorded[4 * r + c];
        }
    }
    struct Case {
        std::optional<std::uint32_t> order;
        bool transposes;
    };
    // Shared by all cases, because the third one checks that order 1 from the second is forgotten.
    // Order 0 transposes, while 1 and 7 both keep the matrix as recorded.
    typename TestFixture::Renderer renderer;
    // After a frame that kept the order, the next one transposes again.
    for (const Case& c : {Case{std::nullopt, true}, Case{1U, false}, Case{std::nullopt, true}, Case{0U, true},
                          Case{7U, false}}) {
        SCOPED_TRACE(c.order.value_or(99));
        RenderBatch batch;
        // The order has to come before the matrices in the stream, as it applies to the transforms
        // that follow it.
        if (c.order) {
            SetMatrixOrderCommand order;
            order.order = *c.order;
            push(batch, order);
        }
        push(batch, transforms);
        // Runs against real GL, since the fixed-function projection is read back from there. Small
        // whole numbers are exact as floats, so the comparison needs no tolerance.
        renderer.execute(batch);
        EXPECT_EQ(TypeParam::projection(renderer), c.transposes ? transposed : asRecorded);
    }
}

// The marker callbacks below capture nothing and so need a place outside the test to write to. The
// list outlives a test run, and the test runs once per pipeline.
std::vector<std::string> g_labels;

TYPED_TEST(SharedCommands, DebugLabelsGoToTheDevicesMarkerFunctions) {
    RenderBatch batch;
    (void)batch.pushLabel(Op_PushDebugGroup, "camera");
    (void)batch.pushLabel(Op_InsertDebugMarker, "sprite");
    push(batch, PopDebugGroupCommand{});
    // A label without its zero byte is not read past its command.
    std::uint8_t* unterminated = batch.reserve(Op_InsertDebugMarker, 8);
    // The label starts after the first 4 bytes of the command. Four letters fill the remaining
    // bytes of its 8, leaving no room for a terminating zero.
    std::memset(unterminated + 4, 'z', 4);
    {
        // Without the device's functions the labels do nothing.
        typename TestFixture::Renderer renderer;
        // Watches for GL calls too: without the callbacks, the labels must not turn into any.
        const GLCallLog log;
        renderer.execute(batch);
        EXPECT_TRUE(log.calls().empty());
    }
    engine::RendererDebugLabelAPI api;
    // The length arrives as 0 for "camera", so the callback has to rely on the zero byte at the
    // label's end. That is why an unterminated label must not get this far.
    api.push_group_marker = [](std::int32_t length, const char* label) {
        g_labels.push_back("push " + std::to_string(length) + " " + label);
    };
    api.pop_group_marker = [] { g_labels.emplace_back("pop"); };
    api.insert_event_marker = [](std::int32_t length, const char* label) {
        g_labels.push_back("marker " + std::to_string(length) + " " + label);
    };
    // Drops what the run for the other pipeline left behind.
    g_labels.clear();
    const ScopedDeviceSetting setting("opengl.debug_label_api", api);
    typename TestFixture::Renderer renderer;
    const dbg::PrintCapture capture;
    renderer.execute(batch);
    // The label made of "z" is absent, while the commands recorded before it all arrive in order.
    EXPECT_EQ(g_labels, (std::vector<std::string>{"push 0 camera", "marker 0 sprite", "pop"}));
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{std::string(TypeParam::kExecute) +
                                       " - WARNING - op 25: the label has no end; skipped"});
}

TYPED_TEST(SharedCommands, TheDefaultFramebufferComesFromTheDevice) {
    // Set before the renderer exists, so that its default framebuffer is 3 from the start.
    const ScopedDeviceSetting setting("opengl.default_framebuffer_id", 3);
    typename TestFixture::Renderer renderer;
    EXPECT_EQ(renderer.defaultFramebuffer(), 3U);
    RenderBatch batch;
    // The default resolves to 3 and is cached under that name, so binding 3 explicitly right after
    // it makes no second call.
    push(batch, BindDefaultFramebufferCommand{});
    push(batch, framebuffer(3));
    EXPECT_EQ(this->callsOf(renderer, batch), this->named({{"glBindFramebuffer", {GL_FRAMEBUFFER, 3}}}));
}

TYPED_TEST(SharedCommands, AMalformedHeaderEndsTheExecution) {
    struct Case {
        const char* name;
        std::uint16_t size;
    };
    // The broken command starts at byte 8 of 16. Size 0 would never move the reader forward, 2 is
    // less than the header, and 16 would reach 8 bytes beyond what was written.
    for (const Case& c : {Case{"size 0", 0}, Case{"size 2", 2}, Case{"past the write offset", 16}}) {
        SCOPED_TRACE(c.name);
        typename TestFixture::Renderer renderer;
        RenderBatch batch;
        push(batch, enable(Capability_Blend));
        // push returns the command's place inside the batch, so its header can be altered after
        // recording.
        EnableCommand* broken = batch.push(enable(Capability_DepthTest));
        ASSERT_NE(broken, nullptr);
        broken->header.size = c.size;
        const dbg::PrintCapture capture;
        // What stands before the broken command still takes effect: blending is enabled, the depth
        // test is not.
        EXPECT_EQ(this->callsOf(renderer, batch), (std::vector<GLCall>{{"glEnable", {GL_BLEND}}}));
        EXPECT_EQ(capture.messages(),
                  std::vector<std::string>{
                      std::string(TypeParam::kExecute) + " - WARNING - command at byte 8 has size " +
                      std::to_string(c.size) + " with 8 bytes left; the rest of the batch is skipped"});
    }
    // A command too short for its opcode's record is skipped; the stream goes on after it.
    for (const std::uint16_t opcode :
         {Op_SetTransforms, Op_Clear, Op_Viewport, Op_DepthState, Op_DrawElements}) {
        // Here the header is sound and only the record is too short. The reader can step over its
        // 8 bytes and must reach the enable that follows.
        SCOPED_TRACE(opcode);
        typename TestFixture::Renderer renderer;
        RenderBatch batch;
        (void)batch.reserve(opcode, 8);
        push(batch, enable(Capability_Blend));
        EXPECT_EQ(this->callsOf(renderer, batch), (std::vector<GLCall>{{"glEnable", {GL_BLEND}}}));
    }
}

// What the tables do not name is skipped with a diagnostic; a depth state outside its table still
// sets its mask, and a draw of an unknown primitive is skipped without one.
TYPED_TEST(SharedCommands, ValuesOutsideTheirTablesAreSkipped) {
    typename TestFixture::Renderer renderer;
    RenderBatch batch;
    // 9 is the first index past the capability table and 200 lies far beyond it; enabling and
    // disabling both have to check the range.
    push(batch, enable(9));
    push(batch, disable(200));
    push(batch, cull(3));
    // Only the function is out of range. The mask is valid by itself and is applied, which makes
    // the single GL call this test expects.
    push(batch, depthState(true, 8));
    push(batch, blend(10, 1));
    DrawArraysCommand arrays;
    // An unknown primitive drops the draw silently, so this command leaves neither a call nor a
    // message.
    arrays.primitive = 7;
    push(batch, arrays);
    DrawElementsCommand elements;
    // Primitive 9 is unknown and is dropped silently. The next one has the valid primitive 5 but
    // an index size of 3, which is neither of the sizes 1 and 2 used above, and that is reported.
    elements.packed = DrawElementsCommand::pack(9, 2);
    push(batch, elements);
    elements.packed = DrawElementsCommand::pack(5, 3);
    push(batch, elements);
    TextureWrapCommand wrap;
    // Only modes 0 and 1 are used elsewhere in these tests; 2 is refused, so neither direction is
    // set.
    wrap.mode = 2;
    push(batch, wrap);
    TextureFilterCommand filter;
    filter.filter = 6;
    push(batch, filter);
    // Has to exist before the execution, since it collects the messages printed while it is alive.
    const dbg::PrintCapture capture;
    EXPECT_EQ(this->callsOf(renderer, batch), (std::vector<GLCall>{{"glDepthMask", {1}}}));
    std::vector<std::string> expected;
    // The warnings follow the order of the stream. Nothing stands between op 9 and op 20 for the
    // two draws with unknown primitives.
    for (const char* text :
         {"op 14: capability 9", "op 15: capability 200", "op 16: face 3", "op 8: depth function 8",
          "op 9: blend factor 10", "op 20: index size 3", "op 21: wrap mode 2", "op 22: texture filter 6"}) {
        expected.push_back(std::string(TypeParam::kExecute) + " - WARNING - " + text +
                           " is outside its table; skipped");
    }
    // The full lists are compared, so an extra warning for one of the silent draws would fail the
    // test as surely as a missing one.
    EXPECT_EQ(capture.messages(), expected);
}

}  // namespace
