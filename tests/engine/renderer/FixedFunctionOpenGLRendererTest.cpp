/*
 * Drives the fixed-function renderer on a real OpenGL ES 1.1 context and checks what comes out of
 * it. The usual path is to record commands into a batch, execute it, and then look at GL's own
 * state queries, the list of GL calls made, the pixels read back or the diagnostics printed. Where
 * the expected numbers need arithmetic, a numpy script computes them separately from the C++ code.
 * The fixture owns the context, the texture-unit setting and the renderer, which must be created
 * in that order and released in reverse. State that the renderer carries from one execution to the
 * next, and state that it forgets in between, is the subject of several tests, so the number of
 * batches a test runs matters.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/FixedFunctionCommands.h"
#include "engine/renderer/FixedFunctionOpenGLRenderer.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/Renderer.h"
#include "os/display/Pixels.h"
#include "tests/support/GLCallLog.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace {

using namespace engine::renderer;
using engine::VertexDescription;
using kr::test::GLCallLog;

// The two sides differ, so width and height swapped anywhere would show up in the pixel tests.
constexpr int kWidth = 64;
constexpr int kHeight = 32;

// Records one command and fails the test if the batch refuses it by returning null. A fatal
// assertion needs a function returning void and leaves just this helper, so the calling test
// carries on after a failure here.
template <class Command>
void push(RenderBatch& batch, const Command& command) {
    ASSERT_NE(batch.push(command), nullptr);
}

// Works for the command types that have a unit member. The type cannot be deduced from the
// argument, so callers name it, as in withUnit<EnableTextureUnitCommand>(2).
template <class Command>
Command withUnit(std::uint32_t unit) {
    Command command;
    command.unit = unit;
    return command;
}

// Takes a raw number instead of the enumeration so that a test can also pass a value outside the
// table, such as 9.
EnableCommand enable(std::uint32_t capability) {
    EnableCommand c;
    c.capability = capability;
    return c;
}

ColorCommand color(float r, float g, float b, float a) {
    ColorCommand c;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.alpha = a;
    return c;
}

// Name 0 means no buffer object, in which case GL takes the array pointers as client memory
// addresses.
BindVertexBufferCommand vertexBuffer(std::uint32_t name) {
    BindVertexBufferCommand c;
    c.buffer = name;
    return c;
}

BindTextureCommand bindTexture(std::uint32_t name) {
    BindTextureCommand c;
    c.texture = name;
    return c;
}

// A row-major matrix whose elements are all distinct, so that a transposition shows.
void distinctMatrix(float* m, float scale) {
    // Elements run from scale to 16 times scale. With the scales used here (0.25, 0.5 and 1) they
    // are exact in binary floating point, so tests may compare the matrices GL returns with plain
    // equality.
    for (int i = 0; i < 16; ++i) {
        m[i] = scale * static_cast<float>(i + 1);
    }
}

// Turns row-major order into GL's column-major order: element (r, c) moves from 4r+c to 4c+r, so
// the z translation at index 11 (row 2, column 3) lands at index 14. The two arrays must not
// overlap, since the output is written while the input is still being read.
void transposed(const float* in, float* out) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[4 * c + r] = in[4 * r + c];
        }
    }
}

// The count has to cover everything GL writes for the name, 16 for a matrix and 4 for a colour,
// because glGetFloatv is not told the size of the array.
std::vector<float> getFloats(GLenum name, int count) {
    std::vector<float> values(static_cast<std::size_t>(count));
    glGetFloatv(name, values.data());
    return values;
}

// Suits state with a single value; a name that returns several would write past the local
// variable.
GLint getInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Texture environment state belongs to a unit, so this answers for whichever unit is active at the
// time of the call.
GLint getTexEnv(GLenum target, GLenum name) {
    GLint value = 0;
    glGetTexEnviv(target, name, &value);
    return value;
}

// A texture-coordinate layout on top of positions: f32 x 2 position at 0, u8 x 4 colour at 8, f32 x 2
// texture coordinates at 12; stride 20.
VertexDescription quadLayout() {
    // The elements are packed: 8 bytes of position, 4 of colour and 8 of texture coordinates make
    // the stride of 20. The Vertex struct of the textured-quad test has to match these offsets.
    VertexDescription layout;
    layout.setElement(VertexDescription::Slot_Vertex,
                      VertexDescription::Element::make(VertexDescription::DataType_F32, 2, 0));
    layout.setElement(VertexDescription::Slot_Color,
                      VertexDescription::Element::make(VertexDescription::DataType_U8, 4, 8));
    layout.setElement(VertexDescription::Slot_TexCoord,
                      VertexDescription::Element::make(VertexDescription::DataType_F32, 2, 12));
    layout.setStride(20);
    return layout;
}

class FixedFunctionRendererTest : public ::testing::Test {
protected:
    // A fatal failure in here makes gtest skip the test body, so tests can rely on a current
    // context and a live renderer.
    void SetUp() override {
        context = kr::test::makeCurrentGLContext(kWidth, kHeight, 1);
        ASSERT_NE(context, nullptr);
        // glGetString returns null when no context is current, hence the check before a string is
        // built from it.
        const char* const version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        ASSERT_NE(version, nullptr);
        // Searches for the profile and version inside the string, because drivers add their own
        // text around it. A context of another profile would not have the fixed-function state
        // these tests query.
        ASSERT_NE(std::string(version).find("OpenGL ES-CM 1.1"), std::string::npos) << version;
        // In place before the renderer is made, so that the renderer has units 0 to 3. The unit
        // tests use unit 3 as the last valid one and unit 4 as the first invalid one.
        units = std::make_unique<kr::test::ScopedDeviceSetting>("opengl.textures.num_units", 4);
        renderer = std::make_unique<FixedFunctionOpenGLRenderer>();
    }
    // Reverses SetUp, so the renderer is destroyed while its context still exists.
    void TearDown() override {
        renderer.reset();
        units.reset();
        context.reset();
    }

    // One call is one execution of a fresh batch. Tests of what is kept or forgotten between
    // executions therefore call it more than once. A test that needs the batch afterwards, for its
    // statistics, builds the batch itself instead.
    void run(const std::function<void(RenderBatch&)>& record) {
        RenderBatch batch;
        record(batch);
        renderer->execute(batch);
    }

    std::unique_ptr<os::display::HeadlessGLContext> context;
    std::unique_ptr<kr::test::ScopedDeviceSetting> units;
    std::unique_ptr<FixedFunctionOpenGLRenderer> renderer;
};

TEST_F(FixedFunctionRendererTest, IsWhatTheFactoryMakesForOpenGLESOne) {
    // Both an unset-looking major version of 0 and an explicit 1 must lead to this renderer. The
    // scoped setting ends with each pass, so the two values do not overlap.
    for (const int major : {0, 1}) {
        const kr::test::ScopedDeviceSetting version("opengl.version.major", major);
        const std::unique_ptr<Renderer> made = createRenderer();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getName(), "FixedFunctionOpenGLRenderer");
        EXPECT_NE(FixedFunctionOpenGLRenderer::fast_cast(made.get()), nullptr);
        EXPECT_NE(made->createRenderBatch(), nullptr);
    }
    EXPECT_EQ(engine::casting::class_registry::instance().findByName(
                  "engine::renderer::FixedFunctionOpenGLRenderer"),
              &FixedFunctionOpenGLRenderer::staticClassInfo());
}

TEST_F(FixedFunctionRendererTest, TheUnitCountIsTwoWhenUnsaidAndAtMostEight) {
    EXPECT_EQ(renderer->textureUnitCount(), 4U);
    struct Case {
        std::optional<int> setting;
        std::uint32_t expected;
    };
    // The rows cover a missing setting, both ends of the range and a value beyond each end: 12 is
    // brought down to 8 and -5 up to 1.
    for (const Case& c : {Case{std::nullopt, 2}, Case{1, 1}, Case{8, 8}, Case{12, 8}, Case{-5, 1}}) {
        // Drops the previous setting before the next is made. Without this the missing-setting row
        // would still run under the fixture's value of 4 and fail.
        units.reset();
        if (c.setting) {
            units = std::make_unique<kr::test::ScopedDeviceSetting>("opengl.textures.num_units", *c.setting);
        }
        // Uses a new renderer for each row, as the fixture's was made under the setting of 4. The
        // -99 appears only in the failure message and marks the row without a setting.
        EXPECT_EQ(FixedFunctionOpenGLRenderer().textureUnitCount(), c.expected) << c.setting.value_or(-99);
    }
}

// The frame clear when nothing was drawn: the screen is first painted red outside the renderer.
TEST_F(FixedFunctionRendererTest, ABatchThatDrawsNothingEndsWithAClearInTheClearColour) {
    renderer->setClearColor({0.25F, 0.5F, 0.75F, 1.0F});
    struct Case {
        const char* name;
        bool clear_when_empty;
        bool draw;
        int expected[4];
    };
    // Expected bytes are the colour times 255: 0.25 gives 63.75, read as 64, 0.5 gives 127.5, read
    // as 128, and 0.75 gives 191.25, read as 191. Red in the other two rows means that no clear
    // took place.
    for (const Case& c : {Case{"empty, flag set", true, false, {64, 128, 191, 255}},
                          Case{"empty, flag clear", false, false, {255, 0, 0, 255}},
                          Case{"unknown primitive drawn", true, true, {255, 0, 0, 255}}}) {
        // This also changes GL's own clear colour behind the renderer, so the first row passes
        // only if the renderer puts its colour into GL before it clears.
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        RenderBatch batch;
        batch.setClearWhenEmpty(c.clear_when_empty);
        push(batch, BindDefaultFramebufferCommand{});
        if (c.draw) {
            DrawArraysCommand draw;
            // A primitive outside the table puts nothing on the screen, yet it counts as a draw
            // call. That count of 1 goes with the absence of the empty-frame clear, even though
            // the flag is set.
            draw.primitive = 9;
            draw.count = 3;
            push(batch, draw);
        }
        renderer->execute(batch);
        ASSERT_TRUE(batch.statistics().has_value());
        EXPECT_EQ(batch.statistics()->draw_calls, c.draw ? 1U : 0U) << c.name;
        const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);
        ASSERT_EQ(pixels.width, kWidth);
        const std::uint8_t* const centre = pixels.at(kWidth / 2, kHeight / 3);
        // One step of tolerance allows for how a driver rounds values such as 127.5.
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(centre[i], c.expected[i], 1) << c.name << " channel " << i;
        }
    }
}

// Each fixed-function command executed on a real ES 1.1 context, and the state GL then reports. (The
// shared commands, ops 0-25, are SharedCommandExecutorTest's, on both renderers.)
TEST_F(FixedFunctionRendererTest, EachCommandLeavesItsStateInGL) {
    struct Case {
        const char* name;
        std::function<void(RenderBatch&)> record;
        std::function<void()> check;
    };
    float rowMajor[16];
    distinctMatrix(rowMajor, 0.5F);
    float columnMajor[16];
    transposed(rowMajor, columnMajor);
    // The case lambdas capture this variable by reference, so they see the name that the loop
    // below generates again for each new context, not the one generated here.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The same matrix in both orders. Under the default order the renderer must hand GL the
    // transposed copy, and under order 1 the elements as they were given.
    const std::vector<float> gl_order(columnMajor, columnMajor + 16);
    const std::vector<float> as_given(rowMajor, rowMajor + 16);

    const std::vector<Case> cases = {
        {"op 6 keeps the order for the model-view of op 35",
         [&](RenderBatch& b) {
             SetMatrixOrderCommand order;
             order.order = 1;
             push(b, order);
             // Recorded after the order command, since the order applies to the matrices that
             // follow it in the batch.
             LoadModelViewMatrixCommand modelView;
             std::memcpy(modelView.matrix, rowMajor, sizeof rowMajor);
             push(b, modelView);
         },
         [&] {
             EXPECT_EQ(getFloats(GL_MODELVIEW_MATRIX, 16), as_given);
             EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
         }},
        {"op 33 binds with a texture matrix on the selected unit",
         [&](RenderBatch& b) {
             // Unit 2 and not 0, so that a bind or a matrix load that ignored the selected unit
             // would be noticed. Both the server and the client unit selectors must follow.
             push(b, withUnit<EnableTextureUnitCommand>(2));
             BindTextureWithMatrixCommand bind;
             bind.texture = texture;
             std::memcpy(bind.matrix, rowMajor, sizeof rowMajor);
             push(b, bind);
         },
         [&] {
             EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
             EXPECT_EQ(getInt(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE2);
             EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
             EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
             EXPECT_EQ(getFloats(GL_TEXTURE_MATRIX, 16), gl_order);
         }},
        {"op 27 applies a combiner with its constant colour",
         [&](RenderBatch& b) {
             EnableTextureUnitCommand unit;
             unit.unit = 1;
             unit.has_environment = 1;
             TextureEnvironment& e = unit.environment;
             e.setField(TextureEnvironment::Field_Mode, TextureEnvironment::Mode_Combine);
             e.setField(TextureEnvironment::Field_CombineRGB, TextureEnvironment::Function_Interpolate);
             e.setField(TextureEnvironment::Field_CombineAlpha, TextureEnvironment::Function_Replace);
             e.setField(TextureEnvironment::Field_Source0RGB, TextureEnvironment::Source_Constant);
             e.setField(TextureEnvironment::Field_Operand0RGB, TextureEnvironment::Operand_OneMinusSrcColor);
             e.setField(TextureEnvironment::Field_Source2Alpha, TextureEnvironment::Source_PrimaryColor);
             e.setField(TextureEnvironment::Field_Operand2Alpha,
                        TextureEnvironment::Operand_OneMinusSrcAlpha);
             e.setColor(0.25F, 0.5F, 0.75F, 1.0F);
             push(b, unit);
         },
         [&] {
             EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
             EXPECT_EQ(getTexEnv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE), GL_COMBINE);
             EXPECT_EQ(getTexEnv(GL_TEXTURE_ENV, GL_COMBINE_RGB), GL_INTERPOLATE);
             EXPECT_EQ(getTexEnv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA), GL_REPLACE);
             EXPECT_EQ(getTexEnv(GL_TEXTURE_ENV, GL_SRC0_RGB), GL_CONSTANT);
             EXPECT_EQ(getTexEnv(GL_TEXTURE_ENV, GL_OPERAND0_RGB), GL_ONE_MINUS_SRC_COLOR);
             // Source 1 was not set by the command, so this reads GL's initial value and shows
             // that fields left out keep their default.
             EXPECT_EQ(getTexEnv(GL_TEXTURE_ENV, GL_SRC1_RGB), GL_PREVIOUS);
             EXPECT_EQ(getTexEnv(GL_TEXTURE_ENV, GL_SRC2_ALPHA), GL_PRIMARY_COLOR);
             EXPECT_EQ(getTexEnv(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
             float colour[4] = {};
             glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
             EXPECT_EQ(std::vector<float>(colour, colour + 4),
                       (std::vector<float>{0.25F, 0.5F, 0.75F, 1.0F}));
         }},
        {"op 31 leaves only unit 0 on, with the default environment",
         [&](RenderBatch& b) {
             EnableTextureUnitCommand replace;
             // Unit 0 is first given a mode other than the default, so finding MODULATE afterwards
             // proves that the reset restored the environment and did not merely leave it alone.
             replace.has_environment = 1;
             replace.environment.setField(TextureEnvironment::Field_Mode, TextureEnvironment::Mode_Replace);
             push(b, replace);
             push(b, withUnit<EnableTextureUnitCommand>(3));
             push(b, ResetTextureUnitsCommand{});
         },
         [&] {
             EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
             EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
             EXPECT_EQ(getTexEnv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE), GL_MODULATE);
             // Enable flags for texturing are per unit, so unit 3 has to be made active before its
             // flag can be read.
             glActiveTexture(GL_TEXTURE3);
             EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
             glActiveTexture(GL_TEXTURE0);
         }},
        {"op 34 sets every part of the fog and capability 8 turns it on",
         [&](RenderBatch& b) {
             FogCommand fog;
             fog.mode = FogMode_Exp2;
             fog.density = 0.375F;
             fog.start = 2.0F;
             fog.end = 9.5F;
             fog.color[0] = 0.5F;
             fog.color[3] = 0.25F;
             push(b, fog);
             push(b, enable(Capability_Fog));
         },
         [&] {
             EXPECT_TRUE(glIsEnabled(GL_FOG));
             EXPECT_EQ(getInt(GL_FOG_MODE), GL_EXP2);
             EXPECT_EQ(getFloats(GL_FOG_DENSITY, 1)[0], 0.375F);
             EXPECT_EQ(getFloats(GL_FOG_START, 1)[0], 2.0F);
             EXPECT_EQ(getFloats(GL_FOG_END, 1)[0], 9.5F);
             // The two colour components the command did not set come back as 0. All the fog
             // numbers are exact in binary, so plain equality is enough.
             EXPECT_EQ(getFloats(GL_FOG_COLOR, 4), (std::vector<float>{0.5F, 0, 0, 0.25F}));
         }},
        {"op 12 sets the point size and its attenuation",
         [&](RenderBatch& b) {
             PointParametersCommand point;
             point.constant = 1.0F;
             point.linear = 0.5F;
             point.quadratic = 0.25F;
             point.size = 6.0F;
             push(b, point);
         },
         [&] {
             EXPECT_EQ(getFloats(GL_POINT_SIZE, 1)[0], 6.0F);
             EXPECT_EQ(getFloats(GL_POINT_DISTANCE_ATTENUATION, 3), (std::vector<float>{1.0F, 0.5F, 0.25F}));
         }},
        {"capability 7 turns point sprites on with replaced coordinates on unit 0",
         [&](RenderBatch& b) {
             // Selects unit 1 beforehand, because coordinate replacement is per-unit state: the
             // capability has to move the active unit back to 0 before it sets the flag there.
             push(b, withUnit<EnableTextureUnitCommand>(1));
             push(b, enable(Capability_PointSprite));
         },
         [&] {
             EXPECT_TRUE(glIsEnabled(GL_POINT_SPRITE_OES));
             EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
             EXPECT_EQ(getTexEnv(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES), GL_TRUE);
         }},
        {"ops 26 and 18 give the client arrays their pointers",
         [&](RenderBatch& b) {
             push(b, withUnit<EnableTextureUnitCommand>(0));
             push(b, withUnit<EnableTextureUnitCommand>(1));
             push(b, SetVertexLayoutCommand::make(quadLayout()));
             // The buffer follows the layout because the array pointers are relative to the bound
             // buffer. With buffer 0 they read back as the plain offsets, 8 for the colour and 12
             // for the coordinates. Nothing is drawn, so GL does not read memory at those
             // addresses.
             push(b, vertexBuffer(0));
         },
         [&] {
             EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
             EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
             EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
             EXPECT_FALSE(glIsEnabled(GL_POINT_SIZE_ARRAY_OES));
             EXPECT_EQ(getInt(GL_VERTEX_ARRAY_SIZE), 2);
             EXPECT_EQ(getInt(GL_VERTEX_ARRAY_TYPE), GL_FLOAT);
             EXPECT_EQ(getInt(GL_VERTEX_ARRAY_STRIDE), 20);
             EXPECT_EQ(getInt(GL_COLOR_ARRAY_TYPE), GL_UNSIGNED_BYTE);
             GLvoid* colour = nullptr;
             glGetPointerv(GL_COLOR_ARRAY_POINTER, &colour);
             EXPECT_EQ(reinterpret_cast<std::uintptr_t>(colour), 8U);
             // Both enabled units read the one texture-coordinate element.
             for (const GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
                 glClientActiveTexture(unit);
                 EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
                 EXPECT_EQ(getInt(GL_TEXTURE_COORD_ARRAY_SIZE), 2);
                 GLvoid* coords = nullptr;
                 glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &coords);
                 EXPECT_EQ(reinterpret_cast<std::uintptr_t>(coords), 12U);
             }
             glClientActiveTexture(GL_TEXTURE0);
         }},
        {"op 29 disables the units above and their coordinate arrays",
         [&](RenderBatch& b) {
             for (std::uint32_t unit = 0; unit < 4; ++unit) {
                 push(b, withUnit<EnableTextureUnitCommand>(unit));
             }
             push(b, SetVertexLayoutCommand::make(quadLayout()));
             push(b, vertexBuffer(0));
             // The number given is the last unit that stays on: with 1, units 0 and 1 remain and
             // units 2 and 3 go off, together with their coordinate arrays.
             push(b, withUnit<DisableTextureUnitsAboveCommand>(1));
         },
         [&] {
             for (GLenum unit = 0; unit < 4; ++unit) {
                 glActiveTexture(GL_TEXTURE0 + unit);
                 glClientActiveTexture(GL_TEXTURE0 + unit);
                 EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), unit <= 1) << unit;
                 EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), unit <= 1) << unit;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a renderer and a context in their first state.
        renderer.reset();
        // The old context goes before the new one is made, and the renderer went before that.
        // Texture names belong to a context, so the name must be generated again afterwards for
        // the cases that bind it.
        context.reset();
        context = kr::test::makeCurrentGLContext(kWidth, kHeight, 1);
        ASSERT_NE(context, nullptr);
        glGenTextures(1, &texture);
        renderer = std::make_unique<FixedFunctionOpenGLRenderer>();
        run(c.record);
        c.check();
        // Covers the recorded commands and the queries of the check alike, since GL keeps an error
        // until it is read.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// The cache: a command whose state is in force makes no GL call, counted through the entry-point table.
TEST_F(FixedFunctionRendererTest, ACommandWhoseStateIsInForceMakesNoGLCall) {
    float matrix[16];
    distinctMatrix(matrix, 1.0F);
    struct Case {
        const char* name;
        std::function<void(RenderBatch&)> first;
        std::function<void(RenderBatch&)> again;
        std::vector<std::string> expected;  // the calls of `again`
    };
    const std::vector<Case> cases = {
        {"an unchanged layout on the same buffer",
         [](RenderBatch& b) {
             push(b, withUnit<EnableTextureUnitCommand>(0));
             push(b, SetVertexLayoutCommand::make(quadLayout()));
             push(b, vertexBuffer(0));
         },
         [](RenderBatch& b) {
             push(b, withUnit<EnableTextureUnitCommand>(0));
             push(b, SetVertexLayoutCommand::make(quadLayout()));
             push(b, vertexBuffer(0));
             push(b, vertexBuffer(0));
         },
         // Each execution forgets the buffer binding and so binds once more; the layout stays.
         {"glActiveTexture", "glClientActiveTexture", "glBindBuffer", "glTexCoordPointer", "glVertexPointer",
          "glColorPointer"}},
        {"an equal environment",
         [](RenderBatch& b) {
             EnableTextureUnitCommand unit;
             unit.has_environment = 1;
             unit.environment.setField(TextureEnvironment::Field_Mode, TextureEnvironment::Mode_Decal);
             push(b, unit);
         },
         [](RenderBatch& b) {
             EnableTextureUnitCommand unit;
             unit.has_environment = 1;
             unit.environment.setField(TextureEnvironment::Field_Mode, TextureEnvironment::Mode_Decal);
             push(b, unit);
         },
         {"glActiveTexture", "glClientActiveTexture"}},
        {"the same texture still resets the texture matrix",
         [&](RenderBatch& b) {
             push(b, withUnit<EnableTextureUnitCommand>(0));
             BindTextureWithMatrixCommand bind;
             bind.texture = 5;
             std::memcpy(bind.matrix, matrix, sizeof matrix);
             push(b, bind);
         },
         [](RenderBatch& b) {
             push(b, withUnit<EnableTextureUnitCommand>(0));
             // The unit's binding is forgotten with each execution, so the first bind reaches GL.
             push(b, bindTexture(5));
             push(b, bindTexture(5));
         },
         {"glActiveTexture", "glClientActiveTexture", "glBindTexture", "glLoadIdentity"}},
        {"depth offset switched off while off",
         [](RenderBatch& b) {
             DepthOffsetCommand on;
             on.enable = 1;
             on.offset = 0.5F;
             push(b, on);
             // Leaves the offset off after it has been on, so the later switch-off has nothing to
             // undo and the expected list is empty.
             push(b, DepthOffsetCommand{});
         },
         [](RenderBatch& b) { push(b, DepthOffsetCommand{}); },
         {}},
        {"the same fog",
         [](RenderBatch& b) { push(b, FogCommand{}); },
         [](RenderBatch& b) {
             FogCommand fog;
             // Equal to the fog of the first run and so expected to make no call; the two glFogfv
             // entries belong to the command with the changed end distance.
             push(b, fog);
             fog.end = 4.0F;
             push(b, fog);
         },
         {"glFogfv", "glFogfv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new renderer gives each case an empty cache. The GL context is shared by the cases,
        // which does no harm because the comparison is of calls and not of state.
        renderer = std::make_unique<FixedFunctionOpenGLRenderer>();
        run(c.first);
        // Created after the first run, so that the setup calls stay out of the list.
        const GLCallLog log;
        run(c.again);
        EXPECT_EQ(log.names(), c.expected);
    }
}

// A new vertex buffer re-specifies the texture coordinates even when the layout stays, since the
// pointers are offsets into the buffer bound when they were given.
TEST_F(FixedFunctionRendererTest, ANewVertexBufferGivesEveryArrayItsPointerAgain) {
    const GLCallLog log;
    run([](RenderBatch& b) {
        push(b, withUnit<EnableTextureUnitCommand>(0));
        push(b, SetVertexLayoutCommand::make(quadLayout()));
        push(b, vertexBuffer(0));
        // Moving from buffer 0 to 7 accounts for the second bind and the second set of pointers;
        // the repeated 7 adds neither. The arrays were enabled with the first buffer, so the three
        // enable calls are not made again.
        push(b, vertexBuffer(7));
        push(b, vertexBuffer(7));
    });
    EXPECT_EQ(log.count("glBindBuffer"), 2U);
    EXPECT_EQ(log.count("glTexCoordPointer"), 2U);
    EXPECT_EQ(log.count("glVertexPointer"), 2U);
    EXPECT_EQ(log.count("glEnableClientState"), 3U);  // vertex, colour, texture coordinates
}

// The projection a draw under a depth offset uses, against numpy's float32 arithmetic: element 10
// of GL's order moves by P[14] times the offset seen at the draw's depth, and by the least offset
// where that offset's denominator vanishes.
TEST_F(FixedFunctionRendererTest, ADepthOffsetAdjustsTheProjectionOfEachDrawAndIsUndone) {
    float projection[16];
    distinctMatrix(projection, 0.25F);
    struct Case {
        float z;
        float offset;
    };
    // The rows are an ordinary offset, a negative one, a denominator that vanishes because z is 0,
    // one that vanishes because z + offset is 0, and one so far away that the quotient of about
    // 1e-12 falls below the least offset of 4.8e-7.
    const Case cases[] = {{-4.0F, 0.5F}, {-2.0F, -0.25F}, {0.0F, 0.5F}, {-0.5F, 0.5F}, {-1000.0F, 1e-6F}};
    std::ostringstream args;
    for (const Case& c : cases) {
        args << c.z << ' ' << c.offset << ' ';
    }
    float p[16];
    transposed(projection, p);
    std::ostringstream script;
    // Nine significant digits are enough for a float32 to survive the trip through text unchanged.
    script.precision(9);
    // Works one row through: element 10 is 0.25 x 11 = 2.75 and element 14 is 0.25 x 12 = 3. For z
    // = -4 and offset 0.5 the denominator is -4 x -3.5 = 14, the quotient about 0.0357, and the
    // result 2.75 - 3 x 0.0357, about 2.643. A quotient smaller than 4.8e-7 is raised to that size
    // and keeps its sign.
    script << "import numpy as np\n"
              "f = np.float32\n"
              "p10, p14 = f("
           << p[10] << "), f(" << p[14] << ")\nv = [float(x) for x in '" << args.str()
           << "'.split()]\n"
              "for z, d in zip(v[0::2], v[1::2]):\n"
              "    z, d = f(z), f(d)\n"
              "    den = z * (z + d)\n"
              "    with np.errstate(all='ignore'):\n"
              "        q = d / den if den != 0 else f('nan')\n"
              "    if np.isfinite(q):\n"
              "        m = np.copysign(max(f(4.8e-7), abs(q)), q)\n"
              "    else:\n"
              "        m = np.copysign(f(4.8e-7), d)\n"
              "    print(repr(float(f(p10 - p14 * f(m)))))\n";
    // One script run prints a line per case in table order, so the loop must read exactly one
    // number per pass or later cases would be compared with the wrong row.
    std::istringstream expected(kr::test::runPython(script.str()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        run([&](RenderBatch& b) {
            SetTransformsCommand transforms;
            std::memcpy(transforms.block.projection, projection, sizeof projection);
            push(b, transforms);
            DepthOffsetCommand offset;
            offset.enable = 1;
            offset.offset = c.offset;
            push(b, offset);
            LoadModelViewMatrixCommand modelView;
            // Identity apart from the z translation, which makes that translation the depth the
            // offset is computed for. No draw is recorded: the projection is already adjusted when
            // the batch ends.
            modelView.matrix[0] = modelView.matrix[5] = modelView.matrix[10] = modelView.matrix[15] = 1.0F;
            modelView.matrix[11] = c.z;  // row-major: the translation's z
            push(b, modelView);
        });
        double want = 0.0;
        expected >> want;
        std::vector<float> adjusted = getFloats(GL_PROJECTION_MATRIX, 16);
        // The tolerance is four float steps. The least offset shifts 2.75 by 3 x 4.8e-7, about six
        // steps, so a missing adjustment still fails in the rows that use it.
        EXPECT_FLOAT_EQ(adjusted[10], static_cast<float>(want));
        // Putting the original element back lets one comparison show that the other fifteen were
        // not touched.
        adjusted[10] = p[10];
        EXPECT_EQ(adjusted, std::vector<float>(p, p + 16));
        EXPECT_EQ(getFloats(GL_MODELVIEW_MATRIX, 16)[14], c.z);

        // This batch carries no transforms, so the unadjusted projection has to survive from the
        // batch before. The exact comparison rules out a restored value that is merely close.
        run([](RenderBatch& b) { push(b, DepthOffsetCommand{}); });
        EXPECT_EQ(getFloats(GL_PROJECTION_MATRIX, 16), std::vector<float>(p, p + 16));
    }
}

// The OES framebuffer entry points, which libGLESv1_CM does not export.
struct FramebufferOES {
    // The lookups run when an object is created. The test asserts that all five pointers are set
    // before it calls through them.
    PFNGLGENFRAMEBUFFERSOESPROC gen =
        reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(eglGetProcAddress("glGenFramebuffersOES"));
    PFNGLBINDFRAMEBUFFEROESPROC bind =
        reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(eglGetProcAddress("glBindFramebufferOES"));
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC texture =
        reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DOESPROC>(eglGetProcAddress("glFramebufferTexture2DOES"));
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>(
        eglGetProcAddress("glCheckFramebufferStatusOES"));
    PFNGLDELETEFRAMEBUFFERSOESPROC remove =
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSOESPROC>(eglGetProcAddress("glDeleteFramebuffersOES"));
};

// Sets alpha to 1, so cleared pixels read back with 255 in the fourth channel.
ClearCommand clearTo(float r, float g, float b) {
    ClearCommand clear;
    clear.clear_color = 1;
    clear.red = r;
    clear.green = g;
    clear.blue = b;
    clear.alpha = 1;
    return clear;
}

// A render target binds its framebuffer itself, outside the stream; the next frame's bind of the
// screen must still reach GL.
TEST_F(FixedFunctionRendererTest, TheScreenGetsItsPixelsAfterAFrameDrawnIntoARenderTarget) {
    const FramebufferOES oes;
    ASSERT_TRUE(oes.gen && oes.bind && oes.texture && oes.status && oes.remove);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint framebuffer = 0;
    oes.gen(1, &framebuffer);
    oes.bind(GL_FRAMEBUFFER_OES, framebuffer);
    oes.texture(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(oes.status(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
    // Back to the screen, so that the first batch starts from the binding a normal frame would
    // have.
    oes.bind(GL_FRAMEBUFFER_OES, 0);

    // The screen's frame, then the target's, whose framebuffer is bound as a render target does it.
    run([](RenderBatch& b) {
        push(b, BindDefaultFramebufferCommand{});
        push(b, clearTo(1, 0, 0));
    });
    // The renderer does not see this bind. If it kept its record of the screen being bound from
    // the first batch, the last batch's bind would be skipped, the blue clear would land in the
    // texture and the screen would stay red.
    oes.bind(GL_FRAMEBUFFER_OES, framebuffer);
    // Has no bind command on purpose: the clear goes to whatever framebuffer is bound when the
    // batch runs, here the texture's.
    run([](RenderBatch& b) { push(b, clearTo(0, 1, 0)); });
    run([](RenderBatch& b) {
        push(b, BindDefaultFramebufferCommand{});
        push(b, clearTo(0, 0, 1));
    });

    // Reads the framebuffer that is bound now, which the last batch made the screen. The target
    // therefore has to be bound by hand before it is read below.
    const os::display::Pixels screen = os::display::readFramebuffer(0, 0, kWidth, kHeight);
    ASSERT_EQ(screen.width, kWidth);
    EXPECT_EQ(std::vector<int>(screen.at(5, 5), screen.at(5, 5) + 4), (std::vector<int>{0, 0, 255, 255}));
    oes.bind(GL_FRAMEBUFFER_OES, framebuffer);
    const os::display::Pixels target = os::display::readFramebuffer(0, 0, 16, 16);
    ASSERT_EQ(target.width, 16);
    EXPECT_EQ(std::vector<int>(target.at(5, 5), target.at(5, 5) + 4), (std::vector<int>{0, 255, 0, 255}));
    oes.bind(GL_FRAMEBUFFER_OES, 0);
    oes.remove(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

// A textured, tinted quad drawn only through fixed-function commands, against numpy's rasterisation
// at pixel centres with nearest-texel lookup and GL's MODULATE (texture x colour x vertex colour).
TEST_F(FixedFunctionRendererTest, ATexturedQuadReadsBackAsNumpyComputesIt) {
    // Rows go upwards from v = 0: red and green at the bottom, blue and white at the top. Four
    // different texels reveal a flip or a swap of either axis.
    const std::uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);

    struct Vertex {
        float x, y;
        std::uint8_t rgba[4];
        float u, v;
    };
    // Ties the struct to the stride of quadLayout; padding would make GL read the coordinates from
    // the wrong place.
    static_assert(sizeof(Vertex) == 20);
    const Vertex quad[] = {{-0.5F, -0.5F, {255, 255, 255, 255}, 0, 0},
                           {0.5F, -0.5F, {255, 255, 255, 255}, 1, 0},
                           {-0.5F, 0.5F, {255, 255, 255, 255}, 0, 1},
                           {0.5F, 0.5F, {255, 255, 255, 255}, 1, 1}};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);

    RenderBatch batch;
    batch.setClearWhenEmpty(true);
    push(batch, BindDefaultFramebufferCommand{});
    ViewportCommand viewport;
    viewport.width = kWidth;
    viewport.height = kHeight;
    push(batch, viewport);
    push(batch, clearTo(0, 0, 0));
    SetTransformsCommand transforms;
    // With an identity projection the model-view output is already in clip space, which keeps the
    // reference arithmetic simple.
    transforms.block.projection[0] = transforms.block.projection[5] = transforms.block.projection[10] =
        transforms.block.projection[15] = 1.0F;
    push(batch, transforms);
    // Must precede the bind: it selects unit 0, and a bind with no unit selected is skipped. It
    // also gives the MODULATE environment that the reference assumes.
    push(batch, ResetTextureUnitsCommand{});
    push(batch, bindTexture(texture));
    // Acts on the texture just bound. GL's initial minifying filter expects mipmaps, which this
    // single-level texture lacks, and nearest lookup is what the reference computes.
    TextureFilterCommand nearest;
    nearest.filter = 0;
    push(batch, nearest);
    push(batch, color(0.5F, 1.0F, 1.0F, 1.0F));
    LoadModelViewMatrixCommand modelView;
    // Row-major, so the x translation sits at index 3. The quad's x range of -0.5 to 0.5 becomes
    // -0.25 to 0.75.
    const float m[16] = {1, 0, 0, 0.25F, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // moved right by 0.25
    std::memcpy(modelView.matrix, m, sizeof m);
    push(batch, modelView);
    VertexDescription layout = quadLayout();
    layout.removeElement(VertexDescription::Slot_Color);  // the colour comes from op 7
    layout.setStride(20);
    // Offset 12 and stride 20 still hold without the colour element, because the buffer contains
    // the four colour bytes and GL has to step over them.
    layout.setElement(VertexDescription::Slot_TexCoord,
                      VertexDescription::Element::make(VertexDescription::DataType_F32, 2, 12));
    push(batch, SetVertexLayoutCommand::make(layout));
    push(batch, vertexBuffer(buffer));
    DrawArraysCommand draw;
    draw.primitive = 3;  // triangle strip
    draw.count = 4;
    push(batch, draw);
    renderer->execute(batch);
    EXPECT_EQ(batch.statistics()->draw_calls, 1U);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);
    ASSERT_EQ(pixels.width, kWidth);

    // The quad covers x from 24 to 56 and y from 8 to 24 in pixels. These edges lie between pixel
    // centres, so no centre falls on an edge and GL's tie-breaking rules cannot affect the
    // comparison. Rows are produced from the bottom up, the order in which the loop below reads
    // the framebuffer.
    const std::string reference = kr::test::runPython(R"(
import numpy as np
W, H = )" + std::to_string(kWidth) + ", " + std::to_string(kHeight) +
                                                      R"(
texels = np.array([[[255, 0, 0, 255], [0, 255, 0, 255]], [[0, 0, 255, 255], [255, 255, 255, 255]]], float)
tint = np.array([0.5, 1.0, 1.0, 1.0])
x0, x1 = (np.array([-0.25, 0.75]) + 1) * 0.5 * W
y0, y1 = (np.array([-0.5, 0.5]) + 1) * 0.5 * H
out = []
for y in range(H):
    for x in range(W):
        cx, cy = x + 0.5, y + 0.5
        if not (x0 < cx < x1 and y0 < cy < y1):
            out.append('0 0 0 255')
            continue
        u, v = (cx - x0) / (x1 - x0), (cy - y0) / (y1 - y0)
        texel = texels[min(int(v * 2), 1)][min(int(u * 2), 1)]
        out.append(' '.join(str(int(round(c))) for c in texel * tint))
print(' '.join(out))
)");
    std::istringstream want(reference);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 4; ++c) {
                int value = 0;
                want >> value;
                // Counts differing channels instead of asserting on each, which would print up to
                // 64 x 32 x 4 = 8192 failures. A reference that ends early yields zeros, which the
                // alpha of 255 does not match.
                wrong += std::abs(pixels.at(x, y)[c] - value) <= 1 ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // A fixed check that does not depend on the script: the centre (30.5, 10.5) gives u = 6.5 / 32
    // and v = 2.5 / 16, both below 0.5, so the texel is the red one and 255 x 0.5 rounds to 128.
    EXPECT_NEAR(pixels.at(30, 10)[0], 128, 1);  // the red texel, halved by the tint
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
}

// Bytes the renderer cannot trust stop where they stop making sense.
TEST_F(FixedFunctionRendererTest, OutOfTableValuesAreSkippedWithADiagnostic) {
    dbg::PrintCapture capture;
    const GLCallLog log;
    run([](RenderBatch& b) {
        push(b, withUnit<EnableTextureUnitCommand>(4));  // the device has 4 units
        // Depends on the command before it: unit 4 was refused, so no unit is selected and this
        // bind is skipped as well.
        push(b, bindTexture(3));                         // no unit selected this frame
        FogCommand fog;
        fog.mode = 3;
        push(b, fog);
        push(b, enable(9));
    });
    // An empty list shows that each bad command is dropped before it reaches GL, and that running
    // a batch makes no calls of its own here.
    EXPECT_EQ(log.names(), std::vector<std::string>{});
    EXPECT_TRUE(
        capture.contains("FixedFunctionOpenGLRenderer::execute - WARNING - op 27: texture unit 4 is outside "
                         "its table; skipped"));
    EXPECT_TRUE(capture.contains(
        "FixedFunctionOpenGLRenderer::execute - WARNING - op 34: fog mode 3 is outside its table; skipped"));
    EXPECT_TRUE(capture.contains(
        "FixedFunctionOpenGLRenderer::execute - WARNING - op 32: no texture unit is selected; skipped"));
    EXPECT_TRUE(
        capture.contains("FixedFunctionOpenGLRenderer::execute - WARNING - op 14: capability 9 is outside "
                         "its table; skipped"));
}

}  // namespace
