#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLShaderRenderer.h"
#include "engine/renderer/RenderBatch.h"
#include "os/display/Pixels.h"
#include "tests/support/GLCallLog.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace {

using namespace engine::renderer;
using kr::test::GLCall;
using kr::test::GLCallLog;
using kr::test::ScopedDeviceSetting;

template <class Command>
void push(RenderBatch& batch, Command command) {
    ASSERT_NE(batch.push(command), nullptr);
}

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

// ---------------------------------------------------------------------------------------------
// Pixels on llvmpipe

class ShaderRendererPixels : public kr::test::HeadlessGLTest {
protected:
    // The pixel at (x, y) as four ints.
    [[nodiscard]] static std::vector<int> pixel(const os::display::Pixels& pixels, int x, int y) {
        const std::uint8_t* p = pixels.at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST_F(ShaderRendererPixels, AClearInRedReadsBackRed) {
    OpenGLShaderRenderer renderer;
    RenderBatch batch;
    push(batch, BindDefaultFramebufferCommand{});
    push(batch, viewport(0, 0, kWidth, kHeight));
    push(batch, clearColor(1, 0, 0, 1));
    renderer.execute(batch);
    const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);
    ASSERT_EQ(pixels.width, kWidth);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(pixel(pixels, x, y), (std::vector<int>{255, 0, 0, 255})) << x << "," << y;
        }
    }
}

// Clears are cut by the scissor rectangle and the colour mask, as GL's own clears are.
TEST_F(ShaderRendererPixels, AScissoredClearColoursOnlyItsRectangle) {
    struct Case {
        int x, y, width, height;
        ColorMaskCommand mask;
        std::vector<int> inside;
    };
    ColorMaskCommand all;
    ColorMaskCommand redOnly;
    redOnly.green = 0;
    redOnly.blue = 0;
    const std::vector<Case> cases = {
        {8, 4, 16, 8, all, {255, 255, 255, 255}},
        {0, 0, 1, 1, all, {255, 255, 255, 255}},
        {50, 20, 30, 30, all, {255, 255, 255, 255}},   // runs past the framebuffer's corner
        {10, 10, 20, 5, redOnly, {255, 0, 255, 255}},  // blue kept where red was written
    };
    OpenGLShaderRenderer renderer;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        RenderBatch batch;
        push(batch, BindDefaultFramebufferCommand{});
        push(batch, disable(Capability_ScissorTest));
        push(batch, ColorMaskCommand{});
        push(batch, clearColor(0, 0, 1, 1));
        push(batch, enable(Capability_ScissorTest));
        push(batch, scissor(c.x, c.y, c.width, c.height));
        push(batch, c.mask);
        push(batch, clearColor(1, 1, 1, 1));
        push(batch, ColorMaskCommand{});
        renderer.execute(batch);
        const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);
        ASSERT_EQ(pixels.width, kWidth);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool in = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
                if (pixel(pixels, x, y) != (in ? c.inside : std::vector<int>{0, 0, 255, 255})) {
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// The state cache, counted through the GL entry-point table

// Records what the renderer hands to its subclass.
class ProbeRenderer : public OpenGLShaderRenderer {
public:
    void applyVertexLayout(bool bufferChanged) override { layouts.push_back(bufferChanged); }
    void setExtraCapability(std::uint32_t index, bool on) override {
        extras.push_back(static_cast<int>(index) * (on ? 1 : -1));
    }
    void installHandler(ExtendedCommandHandler handler) { setExtendedCommandHandler(handler); }

    std::vector<bool> layouts;
    std::vector<int> extras;
};

class ShaderRendererCache : public kr::test::HeadlessGLTest {
protected:
    // The calls one execution of the batch makes.
    std::vector<GLCall> run(OpenGLShaderRenderer& renderer, RenderBatch& batch) {
        GLCallLog log;
        renderer.execute(batch);
        return log.calls();
    }
};

TEST_F(ShaderRendererCache, ARepeatedEnableIsSkippedUntilAFullReset) {
    ProbeRenderer renderer;
    RenderBatch batch;
    push(batch, enable(Capability_Blend));
    push(batch, enable(Capability_Blend));
    const std::vector<GLCall> once = {{"glEnable", {GL_BLEND}}};
    EXPECT_EQ(run(renderer, batch), once);
    // The next frame begins with the light reset, which keeps the capabilities.
    EXPECT_TRUE(run(renderer, batch).empty());
    renderer.resetStateCache();
    EXPECT_EQ(run(renderer, batch), once);
    // Disabling is cached the same way, and an index above 3 goes to the subclass.
    RenderBatch other;
    push(other, disable(Capability_Blend));
    push(other, disable(Capability_Blend));
    push(other, enable(5));
    push(other, enable(5));
    EXPECT_EQ(run(renderer, other), (std::vector<GLCall>{{"glDisable", {GL_BLEND}}}));
    EXPECT_EQ(renderer.extras, (std::vector<int>{5}));
}

TEST_F(ShaderRendererCache, StateChangedOutsideTheRendererIsForgottenEveryFrameWhenTheDeviceSaysSo) {
    const ScopedDeviceSetting setting("platform.may_modify_opengl_state_outside_renderloop", true);
    OpenGLShaderRenderer renderer;
    RenderBatch batch;
    push(batch, enable(Capability_DepthTest));
    const std::vector<GLCall> once = {{"glEnable", {GL_DEPTH_TEST}}};
    EXPECT_EQ(run(renderer, batch), once);
    EXPECT_EQ(run(renderer, batch), once);
}

// Each case runs on a fresh renderer, whose caches know nothing yet.
TEST_F(ShaderRendererCache, EachCachedStateSkipsOnlyWhatIsAlreadyInForce) {
    struct Case {
        const char* name;
        std::function<void(RenderBatch&)> record;
        std::vector<GLCall> calls;
    };
    const auto depthState = [](bool mask, std::uint32_t function) {
        DepthStateCommand c;
        c.write_mask = mask ? 1 : 0;
        c.function = function;
        return c;
    };
    const auto blend = [](std::uint32_t s, std::uint32_t d) {
        BlendFuncCommand c;
        c.source = s;
        c.destination = d;
        return c;
    };
    const auto framebuffer = [](std::uint32_t name) {
        BindFramebufferCommand c;
        c.framebuffer = name;
        return c;
    };
    const auto indexBuffer = [](std::uint32_t name) {
        BindIndexBufferCommand c;
        c.buffer = name;
        return c;
    };
    const auto lineWidth = [](float width) {
        LineWidthCommand c;
        c.width = width;
        return c;
    };
    const auto cull = [](std::uint32_t face) {
        CullFaceCommand c;
        c.face = face;
        return c;
    };
    const std::vector<Case> cases = {
        {"the same depth function with another mask",
         [&](RenderBatch& b) {
             push(b, depthState(true, 3));
             push(b, depthState(false, 3));
         },
         {{"glDepthMask", {1}}, {"glDepthFunc", {GL_LEQUAL}}, {"glDepthMask", {0}}}},
        {"a blend change of the destination only sends both factors",
         [&](RenderBatch& b) {
             push(b, blend(6, 7));
             push(b, blend(6, 7));
             push(b, blend(6, 1));
         },
         {{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}}, {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE}}}},
        {"the default framebuffer after binding its name",
         [&](RenderBatch& b) {
             push(b, framebuffer(0));
             push(b, BindDefaultFramebufferCommand{});
             push(b, framebuffer(5));
             push(b, BindDefaultFramebufferCommand{});
         },
         {{"glBindFramebuffer", {GL_FRAMEBUFFER, 0}},
          {"glBindFramebuffer", {GL_FRAMEBUFFER, 5}},
          {"glBindFramebuffer", {GL_FRAMEBUFFER, 0}}}},
        {"a depth-only clear turns the depth mask on first",
         [&](RenderBatch& b) {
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
         [&](RenderBatch& b) {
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
        {"a clear of nothing", [&](RenderBatch& b) { push(b, ClearCommand{}); }, {}},
        {"the same viewport twice, then another",
         [&](RenderBatch& b) {
             push(b, viewport(0, 0, 10, 10));
             push(b, viewport(0, 0, 10, 10));
             push(b, viewport(0, 1, 10, 10));
         },
         {{"glViewport", {0, 0, 10, 10}}, {"glViewport", {0, 1, 10, 10}}}},
        {"scissors always reach GL",
         [&](RenderBatch& b) {
             push(b, scissor(1, 2, 3, 4));
             push(b, scissor(1, 2, 3, 4));
         },
         {{"glScissor", {1, 2, 3, 4}}, {"glScissor", {1, 2, 3, 4}}}},
        {"line width and index buffer",
         [&](RenderBatch& b) {
             push(b, lineWidth(2));
             push(b, lineWidth(2));
             push(b, indexBuffer(9));
             push(b, indexBuffer(9));
         },
         {{"glLineWidth", {2}}, {"glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 9}}}},
        {"culling enables once and selects the face every time",
         [&](RenderBatch& b) {
             push(b, cull(1));
             push(b, cull(0));
             push(b, cull(2));
         },
         {{"glEnable", {GL_CULL_FACE}},
          {"glCullFace", {GL_BACK}},
          {"glCullFace", {GL_FRONT}},
          {"glCullFace", {GL_FRONT_AND_BACK}}}},
        {"texture parameters and draws",
         [&](RenderBatch& b) {
             TextureWrapCommand wrap;
             wrap.mode = 1;
             push(b, wrap);
             TextureFilterCommand filter;
             filter.filter = 3;
             push(b, filter);
             DrawArraysCommand arrays;
             arrays.primitive = 4;
             arrays.first = 2;
             arrays.count = 6;
             push(b, arrays);
             DrawElementsCommand elements;
             elements.count = 36;
             elements.offset = 8;
             elements.packed = DrawElementsCommand::pack(5, 2);
             push(b, elements);
         },
         {{"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}},
          {"glDrawArrays", {GL_TRIANGLE_FAN, 2, 6}},
          {"glDrawElements", {GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, 8}}}},
        {"ops the shader pipeline has no use for",
         [&](RenderBatch& b) {
             push(b, ColorCommand{});
             push(b, LineStippleCommand{});
             push(b, PointParametersCommand{});
         },
         {}},
        {"values outside their tables",
         [&](RenderBatch& b) {
             push(b, enable(9));
             push(b, disable(200));
             push(b, cull(3));
             push(b, depthState(true, 8));
             push(b, blend(10, 1));
             DrawArraysCommand arrays;
             arrays.primitive = 7;
             push(b, arrays);
             DrawElementsCommand elements;
             elements.packed = DrawElementsCommand::pack(5, 3);
             push(b, elements);
             TextureWrapCommand wrap;
             wrap.mode = 2;
             push(b, wrap);
             TextureFilterCommand filter;
             filter.filter = 6;
             push(b, filter);
         },
         // The depth mask of the out-of-table depth state is still applied.
         {{"glDepthMask", {1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGLShaderRenderer renderer;
        RenderBatch batch;
        c.record(batch);
        GLCallLog log(GLCallLog::Mode::Swallow);
        renderer.execute(batch);
        EXPECT_EQ(log.calls(), c.calls);
    }
}

TEST_F(ShaderRendererCache, ARepeatedVertexBufferOnlyReappliesTheLayout) {
    ProbeRenderer renderer;
    RenderBatch batch;
    BindVertexBufferCommand bind;
    bind.buffer = 4;
    push(batch, bind);
    push(batch, bind);
    EXPECT_EQ(run(renderer, batch), (std::vector<GLCall>{{"glBindBuffer", {GL_ARRAY_BUFFER, 4}}}));
    EXPECT_EQ(renderer.layouts, (std::vector<bool>{true, false}));
    // Buffer bindings are forgotten by every reset.
    EXPECT_EQ(run(renderer, batch), (std::vector<GLCall>{{"glBindBuffer", {GL_ARRAY_BUFFER, 4}}}));
}

// Op 0 copies the camera's block; op 6 says whether its matrices arrive transposed for GL.
TEST_F(ShaderRendererCache, TheTransformBlockArrivesTransposedUnlessTheMatrixOrderSaysOtherwise) {
    SetTransformsCommand transforms;
    for (int i = 0; i < 16; ++i) {
        transforms.block.projection[i] = static_cast<float>(i);
        transforms.block.view[i] = static_cast<float>(100 + i);
        transforms.block.view_projection[i] = static_cast<float>(200 + i);
        transforms.block.inverse_projection[i] = static_cast<float>(300 + i);
        transforms.block.inverse_view[i] = static_cast<float>(400 + i);
    }
    transforms.block.viewport_width = 64;
    struct Case {
        std::optional<std::uint32_t> order;
        bool transposed;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{0U, true}, Case{1U, false}, Case{7U, false}}) {
        OpenGLShaderRenderer renderer;
        RenderBatch batch;
        if (c.order) {
            SetMatrixOrderCommand order;
            order.order = *c.order;
            push(batch, order);
        }
        push(batch, transforms);
        renderer.execute(batch);
        const TransformBlock& block = renderer.transformBlock();
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col) {
                const int from = c.transposed ? 4 * col + r : 4 * r + col;
                EXPECT_EQ(block.projection[4 * r + col], static_cast<float>(from));
                EXPECT_EQ(block.view[4 * r + col], static_cast<float>(100 + from));
                EXPECT_EQ(block.view_projection[4 * r + col], static_cast<float>(200 + from));
                EXPECT_EQ(block.inverse_projection[4 * r + col], static_cast<float>(300 + from));
                // The inverse view is not one of the matrices GL is handed.
                EXPECT_EQ(block.inverse_view[4 * r + col], static_cast<float>(400 + 4 * r + col));
            }
        }
        EXPECT_EQ(block.viewport_width, 64);
        // The next frame starts with the order reset and the block zeroed.
        RenderBatch empty;
        renderer.execute(empty);
        EXPECT_TRUE(renderer.transposesMatrices());
        EXPECT_EQ(renderer.transformBlock().viewport_width, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// The stream as a whole

std::vector<std::string> g_labels;

TEST_F(ShaderRendererCache, DebugLabelsGoToTheDevicesMarkerFunctions) {
    RenderBatch batch;
    (void)batch.pushLabel(Op_PushDebugGroup, "camera");
    (void)batch.pushLabel(Op_InsertDebugMarker, "sprite");
    push(batch, PopDebugGroupCommand{});
    // A label without its zero byte is not read past its command.
    std::uint8_t* unterminated = batch.reserve(Op_InsertDebugMarker, 8);
    std::memset(unterminated + 4, 'z', 4);
    {
        // Without the device's functions the labels do nothing.
        OpenGLShaderRenderer renderer;
        GLCallLog log;
        renderer.execute(batch);
        EXPECT_TRUE(log.calls().empty());
    }
    engine::RendererDebugLabelAPI api;
    api.push_group_marker = [](std::int32_t length, const char* label) {
        g_labels.push_back("push " + std::to_string(length) + " " + label);
    };
    api.pop_group_marker = [] { g_labels.emplace_back("pop"); };
    api.insert_event_marker = [](std::int32_t length, const char* label) {
        g_labels.push_back("marker " + std::to_string(length) + " " + label);
    };
    g_labels.clear();
    const ScopedDeviceSetting setting("opengl.debug_label_api", api);
    OpenGLShaderRenderer renderer;
    dbg::PrintCapture capture;
    renderer.execute(batch);
    EXPECT_EQ(g_labels, (std::vector<std::string>{"push 0 camera", "marker 0 sprite", "pop"}));
    EXPECT_TRUE(
        capture.contains("OpenGLShaderRenderer::execute - WARNING - op 25: the label has no end; skipped"));
}

TEST_F(ShaderRendererCache, TheDefaultFramebufferComesFromTheDevice) {
    const ScopedDeviceSetting setting("opengl.default_framebuffer_id", 3);
    OpenGLShaderRenderer renderer;
    EXPECT_EQ(renderer.defaultFramebuffer(), 3U);
    RenderBatch batch;
    push(batch, BindDefaultFramebufferCommand{});
    GLCallLog log(GLCallLog::Mode::Swallow);
    renderer.execute(batch);
    EXPECT_EQ(log.calls(), (std::vector<GLCall>{{"glBindFramebuffer", {GL_FRAMEBUFFER, 3}}}));
}

// The handler of a subclass sees the command and the rest of the stream; it may consume commands
// after its own, never leave the stream.
TEST_F(ShaderRendererCache, OpcodesAboveTheSharedOnesGoToTheExtendedHandler) {
    static std::vector<std::string> seen;
    seen.clear();
    ProbeRenderer renderer;
    RenderBatch batch;
    (void)batch.reserve(40, 8);
    push(batch, enable(Capability_Blend));  // consumed by the handler of op 40
    push(batch, enable(Capability_DepthTest));
    (void)batch.reserve(41, 4);
    push(batch, enable(Capability_CullFace));
    {
        // Without a handler the extended opcodes are skipped, with one warning for the renderer.
        dbg::PrintCapture capture;
        GLCallLog log(GLCallLog::Mode::Swallow);
        renderer.execute(batch);
        renderer.execute(batch);
        EXPECT_EQ(log.count("glEnable"), 3U);
        EXPECT_EQ(capture.messages().size(), 1U);
    }
    renderer.installHandler([](OpenGLShaderRenderer&, const RenderCommand* command,
                               RenderCommandIterator& position, const RenderCommandIterator& end) {
        seen.push_back(std::to_string(command->opcode) + "@" + std::to_string(position.offset) + "/" +
                       std::to_string(end.offset));
        if (command->opcode == 40) {
            position.offset += position.header().size;
        }
    });
    renderer.resetStateCache();
    GLCallLog log(GLCallLog::Mode::Swallow);
    renderer.execute(batch);
    EXPECT_EQ(seen, (std::vector<std::string>{"40@8/36", "41@28/36"}));
    EXPECT_EQ(log.calls(),
              (std::vector<GLCall>{{"glEnable", {GL_DEPTH_TEST}}, {"glEnable", {GL_CULL_FACE}}}));
}

TEST_F(ShaderRendererCache, AMalformedHeaderEndsTheExecution) {
    struct Case {
        const char* name;
        std::uint16_t size;
    };
    for (const Case& c : {Case{"size 0", 0}, Case{"size 2", 2}, Case{"past the write offset", 16}}) {
        SCOPED_TRACE(c.name);
        OpenGLShaderRenderer renderer;
        RenderBatch batch;
        push(batch, enable(Capability_Blend));
        EnableCommand* broken = batch.push(enable(Capability_DepthTest));
        ASSERT_NE(broken, nullptr);
        broken->header.size = c.size;
        dbg::PrintCapture capture;
        GLCallLog log(GLCallLog::Mode::Swallow);
        renderer.execute(batch);
        EXPECT_EQ(log.calls(), (std::vector<GLCall>{{"glEnable", {GL_BLEND}}}));
        EXPECT_EQ(capture.messages().size(), 1U);
    }
    // A command too short for its opcode's record is skipped; the stream goes on after it.
    OpenGLShaderRenderer renderer;
    RenderBatch batch;
    (void)batch.reserve(Op_Viewport, 8);
    push(batch, enable(Capability_Blend));
    GLCallLog log(GLCallLog::Mode::Swallow);
    renderer.execute(batch);
    EXPECT_EQ(log.calls(), (std::vector<GLCall>{{"glEnable", {GL_BLEND}}}));
}

TEST(OpenGLShaderRenderer, IsRegisteredUnderTheRendererClass) {
    const auto& info = OpenGLShaderRenderer::staticClassInfo();
    EXPECT_EQ(
        engine::casting::class_registry::instance().findByName("engine::renderer::OpenGLShaderRenderer"),
        &info);
    EXPECT_TRUE(info.isA(Renderer::staticClassInfo()));
    EXPECT_EQ(engine::casting::class_registry::instance().findByName("engine::renderer::Renderer"),
              &Renderer::staticClassInfo());
}

}  // namespace
