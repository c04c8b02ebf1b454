/*
 * Draws one frame through the fixed-function renderer on an OpenGL ES 1.1 context: it clears a
 * render target to green, goes back to the screen, clears that to red and covers it with a quad
 * showing the target's texture. All of it is recorded in a single batch and runs at execute, so
 * the order of the pushes is the order of drawing. Green pixels read back from the screen prove
 * that both the drawing into the target and the sampling from it worked. The device settings stand
 * before the target is requested, because its storage depends on them.
 */
#include <vector>

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "engine/renderer/FixedFunctionCommands.h"
#include "engine/renderer/FixedFunctionOpenGLRenderer.h"
#include "engine/renderer/OpenGLRenderTargetES1.h"
#include "engine/renderer/OpenGLTexture.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Resources.h"
#include "os/display/Pixels.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace {

using namespace engine::renderer;
using engine::OpenGLRenderTargetES1;
using engine::URI;
using kr::test::ScopedDeviceSetting;

constexpr int kWidth = 64;
constexpr int kHeight = 32;

template <class Command>
void push(RenderBatch& batch, const Command& command) {
    // A fatal assertion needs a function returning void, and it leaves just this helper: the test
    // goes on after a failed push, with the failure recorded.
    ASSERT_NE(batch.push(command), nullptr);
}

ClearCommand clearTo(float r, float g, float b) {
    ClearCommand clear;
    // Turns on the clearing of colour; the other fields not set here keep their defaults.
    clear.clear_color = 1;
    clear.red = r;
    clear.green = g;
    clear.blue = b;
    clear.alpha = 1;
    return clear;
}

ViewportCommand viewport(int width, int height) {
    ViewportCommand command;
    command.width = width;
    command.height = height;
    return command;
}

// A target on an OpenGL ES 1.1 device drawn into by the fixed-function renderer, then shown on a
// quad on the screen in the same batch, as a camera with a render target and the screen's camera do.
TEST(OpenGLRenderTargetES1, AFixedFunctionFrameDrawsIntoTheTargetAndThenShowsItsTexture) {
    // Declared first and so destroyed last, after the cleanup at the end has released the GL names
    // that belong to it.
    const auto context = kr::test::makeCurrentGLContext(kWidth, kHeight, 1);
    ASSERT_NE(context, nullptr);
    const ScopedDeviceSetting version("opengl.version.major", 1);
    const ScopedDeviceSetting fbo("opengl.framebuffer_object_supported", true);
    const ScopedDeviceSetting npot("opengl.textures.non_power_of_two_supported", false);
    const ScopedDeviceSetting limited("opengl.textures.limited_non_power_of_two_supported", true);
    const ScopedDeviceSetting packed("opengl.packed_depth_stencil_supported", true);
    {
        // The enclosing block drops this reference before unloadUnreferencedResources runs, which
        // would otherwise find the target still in use.
        const auto target = engine::casting::fast_cast<OpenGLRenderTargetES1>(
            engine::Resources::instance().get<engine::RenderTarget>(URI("builtin", "render_target")));
        ASSERT_NE(target, nullptr);
        target->configure({40, 20}, {1, 2});
        ASSERT_TRUE(target->isComplete());
        EXPECT_NE(target->getDepthRenderbuffer(), 0U);
        // Limited non-power-of-two support still enlarges the storage.
        EXPECT_EQ(target->getColorTexture()->getMemorySize(), (Vector2<int>{64, 32}));

        // Each corner is x, y, u, v. The target is 40 x 20 inside a storage of 64 x 32, and 40 /
        // 64 = 20 / 32 = 0.625, so the coordinates stop where the target's picture ends.
        const float quad[] = {-1, -1, 0, 0, 1, -1, 0.625F, 0, -1, 1, 0, 0.625F, 1, 1, 0.625F, 0.625F};
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);

        FixedFunctionOpenGLRenderer renderer;
        RenderBatch batch;
        ASSERT_TRUE(target->bind(batch));
        push(batch, viewport(40, 20));
        push(batch, clearTo(0, 1, 0));
        push(batch, BindDefaultFramebufferCommand{});
        // The viewport set for the target would otherwise stay in force and squeeze the quad into
        // 40 x 20 pixels.
        push(batch, viewport(kWidth, kHeight));
        // Red appears in neither the target nor the quad, so a quad that is missing or too small
        // shows up in the pixels.
        push(batch, clearTo(1, 0, 0));
        SetTransformsCommand transforms;
        float* const p = transforms.block.projection;
        // Writes the diagonal of an identity matrix. With the model-view matrix below set
        // likewise, the quad's corners at -1 and 1 land on the window's edges.
        p[0] = p[5] = p[10] = p[15] = 1.0F;
        push(batch, transforms);
        LoadModelViewMatrixCommand modelView;
        float* const m = modelView.matrix;
        m[0] = m[5] = m[10] = m[15] = 1.0F;
        push(batch, modelView);
        push(batch, ResetTextureUnitsCommand{});
        BindTextureCommand bind;
        bind.texture = target->getColorTexture()->getGLName();
        push(batch, bind);
        // The default minifying filter of GL reads mipmaps, and a texture lacking them counts as
        // incomplete and would not be applied.
        TextureFilterCommand nearest;  // the target's texture has no mipmaps
        nearest.filter = 0;
        push(batch, nearest);
        engine::VertexDescription layout;
        using E = engine::VertexDescription::Element;
        // Two floats at byte 0 for the position and two at byte 8 for the texture coordinates;
        // with the stride of 16 this matches the rows of the quad.
        layout.setElement(engine::VertexDescription::Slot_Vertex,
                          E::make(engine::VertexDescription::DataType_F32, 2, 0));
        layout.setElement(engine::VertexDescription::Slot_TexCoord,
                          E::make(engine::VertexDescription::DataType_F32, 2, 8));
        layout.setStride(16);
        push(batch, SetVertexLayoutCommand::make(layout));
        BindVertexBufferCommand vertices;
        vertices.buffer = buffer;
        push(batch, vertices);
        DrawArraysCommand draw;
        draw.primitive = 3;
        draw.count = 4;
        push(batch, draw);
        renderer.execute(batch);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        const os::display::Pixels screen = os::display::readFramebuffer(0, 0, kWidth, kHeight);
        ASSERT_EQ(screen.width, kWidth);
        // The centre and two opposite corners, one pixel in from the edge, show that the quad
        // spans the whole window.
        for (const auto& [x, y] :
             {std::pair{1, 1}, std::pair{kWidth / 2, kHeight / 2}, std::pair{kWidth - 2, kHeight - 2}}) {
            EXPECT_EQ(std::vector<int>(screen.at(x, y), screen.at(x, y) + 4),
                      (std::vector<int>{0, 255, 0, 255}))
                << x << ", " << y;
        }
        glDeleteBuffers(1, &buffer);
    }
    // The target is unloaded first and the flush then runs the pending GL work, both while the
    // context is still current.
    engine::Resources::instance().unloadUnreferencedResources();
    engine::Resources::instance().flush();
}

}  // namespace
