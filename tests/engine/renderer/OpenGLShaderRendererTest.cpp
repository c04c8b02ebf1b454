#include <optional>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLShaderRenderer.h"
#include "engine/renderer/RenderBatch.h"
#include "tests/support/GLCallLog.h"
#include "tests/support/HeadlessGL.h"

namespace {

using namespace engine::renderer;
using kr::test::GLCall;
using kr::test::GLCallLog;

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

// What the shared commands do on both renderers is SharedCommandExecutorTest's; here, what this one
// hands its subclasses: capabilities 4-8, the vertex layout after op 18, the transform block and the
// extended opcodes.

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

    // A handler that leaves the stream ends the execution there.
    renderer.installHandler([](OpenGLShaderRenderer&, const RenderCommand*, RenderCommandIterator& position,
                               const RenderCommandIterator& end) { position.offset = end.offset + 4; });
    renderer.resetStateCache();
    dbg::PrintCapture capture;
    log.clear();
    renderer.execute(batch);
    EXPECT_TRUE(log.calls().empty());
    EXPECT_EQ(
        capture.messages(),
        std::vector<std::string>{"OpenGLShaderRenderer::execute - WARNING - the handler of op 40 left the "
                                 "stream at byte 40; the rest of the batch is skipped"});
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
