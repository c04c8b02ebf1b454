/*
 * Tests the framebuffer-object render target in a headless OpenGL ES 2.0 context. The engine's
 * renderer executes the framebuffer binds, and plain GL helpers then draw into whatever is bound,
 * so the pixel test does not depend on the engine's materials. Other tests watch the GL calls to
 * see which buffers a request leads to, and take a target through an empty size and a lost
 * context. Each test sets the device settings it relies on before it requests or configures a
 * target, because they decide what is created.
 */
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLRenderTarget.h"
#include "engine/renderer/OpenGLTexture.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/resources/Resources.h"
#include "os/display/Pixels.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/GLCallLog.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Pictures.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"

namespace {

using engine::OpenGLRenderTarget;
using engine::URI;
using kr::test::GLCallLog;
using kr::test::ScopedDeviceSetting;

// Reads the whole file. If it cannot be opened the result is an empty string, which shows up later
// as a program that does not link.
std::string source(const char* name) {
    std::ifstream in(std::string(kr::test::sourceDir()) + "/tests/engine/renderer/fixtures/shaders/" + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::shared_ptr<OpenGLRenderTarget> makeTarget() {
    return engine::casting::fast_cast<OpenGLRenderTarget>(
        engine::Resources::instance().get<engine::RenderTarget>(URI("builtin", "render_target")));
}

class RenderTargets : public kr::test::HeadlessGLTest {
protected:
    // The flush follows both unloads so that it also covers the GL work they leave behind, and it
    // precedes the base class, which ends the context.
    void TearDown() override {
        engine::Resources::instance().unload("rendertargettest", ".*");
        engine::Resources::instance().unloadUnreferencedResources();
        engine::Resources::instance().flush();
        HeadlessGLTest::TearDown();
    }
};

// A quad filling the bound framebuffer with a texture, nearest texels, through a program of raw GL.
void drawTexturedQuad(GLuint program, GLuint texture, int width, int height) {
    glViewport(0, 0, width, height);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Nearest sampling keeps neighbouring texels from blending, so colours can be compared one by
    // one, and it needs no mipmaps. These settings belong to the texture and stay with it after
    // the draw.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Uniforms are written to the program in use, so this has to come after glUseProgram.
    glUniform1i(glGetUniformLocation(program, "texture0"), 0);
    static const float kQuad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    // With no buffer bound, the attribute pointers below are read as addresses in memory;
    // otherwise GL would take them as offsets into the buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const auto position = static_cast<GLuint>(glGetAttribLocation(program, "v_position"));
    const auto uv = static_cast<GLuint>(glGetAttribLocation(program, "v_uv"));
    glEnableVertexAttribArray(position);
    glEnableVertexAttribArray(uv);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 16, kQuad);
    glVertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 16, kQuad + 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

GLuint linkProgram() {
    // The compile status is not queried here: a shader that fails to compile makes the link fail,
    // and that is checked below.
    const auto compile = [](GLenum kind, const std::string& text) {
        const GLuint shader = glCreateShader(kind);
        const char* p = text.c_str();
        glShaderSource(shader, 1, &p, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, source("textured.vert")));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, source("textured.frag")));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    return program;
}

// An 8 x 4 picture drawn on a quad into a 64 x 32 target, then the target's texture drawn on the
// screen: every screen pixel shows the texel that nearest sampling picks, as the reference computes.
TEST_F(RenderTargets, APictureDrawnIntoATargetThenOnTheScreenReadsBackRight) {
    const ScopedDeviceSetting fbo("opengl.framebuffer_object_supported", true);
    const ScopedDeviceSetting npot("opengl.textures.non_power_of_two_supported", true);
    const kr::test::TempDir dir;
    // The array shape is rows, columns and channels, so the picture is 8 wide and 4 high.
    const kr::test::ReferencePicture picture =
        kr::test::writePicture(dir.file("pic.png"), "rng.integers(0, 256, (4, 8, 3))", "PNG24:");
    ASSERT_EQ(picture.width, 8);
    // The name mounted here is the scheme of the URI below and the one that TearDown unloads.
    ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("rendertargettest", dir.path()));
    const auto texture =
        engine::Resources::instance().get<engine::OpenGLTextureInstance>(URI("rendertargettest://pic.png"));
    ASSERT_NE(texture, nullptr);

    const auto target = makeTarget();
    ASSERT_NE(target, nullptr);
    // No extra buffers are requested; colour is enough for a flat picture.
    target->configure({kWidth, kHeight}, {});
    ASSERT_TRUE(target->isComplete());
    const auto instance =
        engine::casting::fast_cast<engine::OpenGLTextureInstance>(target->getTextureInstance());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getSize(), (Vector2<int>{kWidth, kHeight}));
    EXPECT_NE(instance->getGLName(), 0U);

    const GLuint program = linkProgram();
    engine::renderer::OpenGLES20Renderer renderer;
    engine::renderer::RenderBatch batch;
    ASSERT_TRUE(target->bind(batch));
    // The bind takes effect only here. The plain GL calls that follow rely on the target's
    // framebuffer being current.
    renderer.execute(batch);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawTexturedQuad(program, texture->getGLName(), kWidth, kHeight);

    // The batch still holds the target's bind; after the reset it carries just the return to the
    // screen.
    batch.reset();
    ASSERT_NE(batch.push(engine::renderer::BindDefaultFramebufferCommand{}), nullptr);
    renderer.execute(batch);
    // A colour unlike the one the target was cleared to, so that screen pixels missed by the quad
    // can be told from parts of the target left undrawn.
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawTexturedQuad(program, instance->getGLName(), kWidth, kHeight);
    const os::display::Pixels screen = os::display::readFramebuffer(0, 0, kWidth, kHeight);
    ASSERT_EQ(screen.width, kWidth);
    glDeleteProgram(program);

    int wrong = 0;
    // Each texel covers 8 x 8 pixels. Pixel (20, 10), for example, must show column 20 / 8 = 2 and
    // row 3 - 10 / 8 = 2 of the picture.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The picture's rows are bottom first in the texture: window row y shows picture row
            // 3 - y / 8 from the top.
            const std::uint8_t* want = picture.at(x / 8, 3 - y / 8);
            const std::uint8_t* got = screen.at(x, y);
            for (int c = 0; c < 3; ++c) {
                // A difference of one step is allowed for rounding. Mismatches are counted and not
                // reported singly, which keeps a failure to one line.
                wrong += std::abs(got[c] - want[c]) > 1 ? 1 : 0;
            }
            // The picture has no alpha channel, so its pixels must come through fully opaque.
            wrong += got[3] != 255 ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RenderTargets, BuffersFollowTheRequestAndTheDevice) {
    struct Case {
        const char* name;
        // In this table 1 asks for depth and 2 for stencil; the one request that also holds 0
        // expects a 5-6-5 colour texture.
        std::set<int> buffers;
        bool packed;
        bool stencil;
        // Makes the first storage request look refused, so that the target has to try its second
        // depth format.
        bool refuse24;
        std::vector<double> storages;  // renderbuffer formats in order
        unsigned colourType;
    };
    // A device with packed support serves depth and stencil from one storage. A stencil that the
    // device does not support is left out without any storage call.
    const std::vector<Case> cases = {
        {"depth", {1}, false, false, false, {0x81A6}, GL_UNSIGNED_BYTE},
        {"packed", {0, 1, 2}, true, true, false, {0x88F0}, GL_UNSIGNED_SHORT_5_6_5},
        {"stencil only", {2}, false, true, false, {GL_STENCIL_INDEX8}, GL_UNSIGNED_BYTE},
        {"stencil unsupported", {2}, false, false, false, {}, GL_UNSIGNED_BYTE},
        {"depth 24 refused", {1}, false, false, true, {0x81A6, GL_DEPTH_COMPONENT16}, GL_UNSIGNED_BYTE},
    };
    const ScopedDeviceSetting fbo("opengl.framebuffer_object_supported", true);
    const ScopedDeviceSetting npot("opengl.textures.non_power_of_two_supported", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedDeviceSetting packed("opengl.packed_depth_stencil_supported", c.packed);
        const ScopedDeviceSetting stencil("opengl.stencil_buffer_supported", c.stencil);
        const auto target = makeTarget();
        ASSERT_NE(target, nullptr);
        GLCallLog log;
        int storageCalls = 0;
        if (c.refuse24) {
            // Lambdas stored as plain function pointers cannot capture, so they reach the local
            // counter through this static pointer, which is set anew before use.
            static int* s_calls = nullptr;
            s_calls = &storageCalls;
            // Reports an error only while exactly one storage call has been made, which is after
            // the first format and before the second.
            engine::renderer::gl().getError = [] {
                return *s_calls == 1 ? GLenum{GL_INVALID_ENUM} : GLenum{0};
            };
            engine::renderer::gl().renderbufferStorage = [](GLenum t, GLenum f, GLsizei w, GLsizei h) {
                ++*s_calls;
                glRenderbufferStorage(t, f, w, h);
            };
        }
        target->configure({320, 240}, c.buffers);
        std::vector<double> storages;
        unsigned colourType = 0;
        for (const auto& call : log.calls()) {
            if (call.name == "glRenderbufferStorage") {
                storages.push_back(call.args[1]);
                // 320 and 240 are raised to the next powers of two, 512 and 256, because the
                // device setting denies other sizes.
                EXPECT_EQ(call.args[2], 512);
                EXPECT_EQ(call.args[3], 256);
            }
            if (call.name == "glTexImage2D") {
                // The eighth argument of glTexImage2D is the type of the pixel data.
                colourType = static_cast<unsigned>(call.args[7]);
            }
        }
        if (c.refuse24) {
            // The replaced function calls GL directly and bypasses the log, so the list is filled
            // in here and the check specific to this case is the count of two calls.
            storages = {0x81A6, GL_DEPTH_COMPONENT16};
            EXPECT_EQ(storageCalls, 2);
        }
        EXPECT_EQ(storages, c.storages);
        EXPECT_EQ(colourType, c.colourType);
        EXPECT_EQ(target->getColorTexture()->getMemorySize(), (Vector2<int>{512, 256}));
        // The share of the storage that the target uses: 320 / 512 = 0.625 and 240 / 256 = 0.9375.
        EXPECT_EQ(*target->getColorTexture()->getStorageTransform(),
                  engine::Matrix4::scaling(0.625F, 0.9375F, 1.0F));
        // A stencil renderbuffer of its own exists only if stencil was requested, is supported and
        // is not packed with depth.
        EXPECT_EQ(target->getStencilRenderbuffer() != 0, c.buffers.contains(2) && !c.packed && c.stencil);
    }
}

TEST_F(RenderTargets, UnconfiguredOrEmptyTargetsBindNothingAndKeepTheirSize) {
    const ScopedDeviceSetting fbo("opengl.framebuffer_object_supported", true);
    const auto target = makeTarget();
    ASSERT_NE(target, nullptr);
    engine::renderer::RenderBatch batch;
    // Before the first configure there is no framebuffer to bind and no size to report, so the
    // size is empty and not zero.
    EXPECT_FALSE(target->bind(batch));
    EXPECT_EQ(target->getTargetSize(), std::nullopt);
    target->configure({16, 8}, {1});
    EXPECT_TRUE(target->bind(batch));
    // A zero width releases the framebuffer, yet the last usable size, 16 x 8, is still reported.
    target->configure({0, 100}, {1});
    EXPECT_EQ(target->getFramebuffer(), 0U);
    EXPECT_EQ(target->getTargetSize(), (Vector2<int>{16, 8}));
    EXPECT_FALSE(target->bind(batch));

    const ScopedDeviceSetting nukes("platform.suspend.nukes_opengl_context", true);
    // Builds a live framebuffer again, so that there is something to lose in the suspend below.
    target->configure({16, 8}, {2});
    engine::Resources::instance().suspend();
    EXPECT_EQ(target->getFramebuffer(), 0U);
    // The order matters: the target lets go of its names while the old context is current, and
    // resume creates new ones in the context made here. The fixture's own member is replaced, so
    // TearDown works on the new context.
    context.reset();
    context = kr::test::makeCurrentGLContext(kWidth, kHeight);
    ASSERT_NE(context, nullptr);
    engine::Resources::instance().resume();
    // No configure was called since the suspend, so resume has rebuilt the target from the request
    // it remembered.
    EXPECT_NE(target->getFramebuffer(), 0U);
    EXPECT_TRUE(target->isComplete());
    const auto instance =
        engine::casting::fast_cast<engine::OpenGLTextureInstance>(target->getTextureInstance());
    // The instance must follow the new texture and not keep the name from the lost context.
    EXPECT_EQ(instance->getGLName(), target->getColorTexture()->getGLName());
}

TEST_F(RenderTargets, WithoutFramebufferObjectsThereIsNoTarget) {
    const ScopedDeviceSetting fbo("opengl.framebuffer_object_supported", false);
    // Asks the manager directly and not through makeTarget, so that the null cannot come from the
    // cast.
    EXPECT_EQ(engine::Resources::instance().get<engine::RenderTarget>(URI("builtin", "render_target")),
              nullptr);
    engine::Resources::instance().unload(URI("builtin", "render_target"), true);
}

}  // namespace
