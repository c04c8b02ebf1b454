/*
 * Checks which GL calls OpenGLES20Renderer makes for recorded commands, and which pixels a drawn
 * triangle leaves. A test records commands into a RenderBatch, mostly through push and the small
 * builder functions, executes the batch and compares the logged GL calls, filtered by name, with
 * the expected ones. The renderer keeps what it last sent, but each execute is expected to start
 * afresh, so expected counts hold per batch even when a renderer is reused. The ES20RendererPixels
 * tests instead load shaders and a mesh, draw a frame and read it back, to compare it with a numpy
 * rasterisation or with the frame drawn before the context was remade.
 */
#include <cstring>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLES20Commands.h"
#include "engine/renderer/OpenGLES20GPUProgram.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLES20Shader.h"
#include "engine/renderer/OpenGLGPUProgramOptions.h"
#include "engine/renderer/OpenGLShaderOptions.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/ShaderSemantics.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/Resources.h"
#include "os/display/Pixels.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/GLCallLog.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"

namespace {

using namespace engine::renderer;
using kr::test::GLCall;
using kr::test::GLCallLog;

// Records one command and fails the test when the batch hands back null. ASSERT_NE needs a
// function returning void, and on failure it leaves only this helper, not the test that called it.
template <class Command>
void push(RenderBatch& batch, Command command) {
    ASSERT_NE(batch.push(command), nullptr);
}

UseProgramCommand useProgram(std::uint32_t program) {
    UseProgramCommand c;
    c.program = program;
    return c;
}
UniformVec4Command vec4(std::uint32_t location, float x, float y, float z, float w) {
    UniformVec4Command c;
    c.location = location;
    c.values[0] = x;
    c.values[1] = y;
    c.values[2] = z;
    c.values[3] = w;
    return c;
}
UniformIntCommand integer(std::uint32_t location, std::int32_t value) {
    UniformIntCommand c;
    c.location = location;
    c.value = value;
    return c;
}
UniformVec2Command vec2(std::uint32_t location, float x, float y) {
    UniformVec2Command c;
    c.location = location;
    c.values[0] = x;
    c.values[1] = y;
    return c;
}
ApplyUniformDefaultCommand applyDefault(std::uint32_t location) {
    ApplyUniformDefaultCommand c;
    c.location = location;
    return c;
}
// Components, stride, offset, type and the normalized flag travel together in one packed field, so
// the tests that give unusual values here also check that packing loses nothing. The defaults
// describe plain, unnormalized floats.
SetVertexAttributeCommand attribute(std::uint32_t index, std::uint32_t components, std::uint32_t stride,
                                    std::uint32_t offset, std::uint32_t type = VertexAttributeType_Float,
                                    bool normalized = false) {
    SetVertexAttributeCommand c;
    c.index = index;
    c.packed = SetVertexAttributeCommand::pack(components, stride, offset, type, normalized);
    return c;
}
BindVertexBufferCommand vertexBuffer(std::uint32_t name) {
    BindVertexBufferCommand c;
    c.buffer = name;
    return c;
}
SelectTextureUnitCommand unit(std::uint32_t number) {
    SelectTextureUnitCommand c;
    c.unit = number;
    return c;
}
BindUnitTextureCommand texture(std::uint32_t name) {
    BindUnitTextureCommand c;
    c.texture = name;
    return c;
}

// The calls of the given names, in order.
std::vector<GLCall> only(const std::vector<GLCall>& calls, std::initializer_list<const char*> names) {
    // There is no break after a match, so a name listed twice would keep its calls twice; pass
    // each name once.
    std::vector<GLCall> kept;
    for (const GLCall& call : calls) {
        for (const char* name : names) {
            if (call.name == name) {
                kept.push_back(call);
            }
        }
    }
    return kept;
}

// The cache is counted with the calls swallowed: what matters is which calls the renderer makes.
class ES20RendererCache : public kr::test::HeadlessGLTest {
protected:
    // The base class goes first because the renderer's constructor already needs a current GL
    // context.
    void SetUp() override {
        HeadlessGLTest::SetUp();
        m_renderer = std::make_unique<OpenGLES20Renderer>();
    }

    // Executes the batch with a log that lives just for this call, so setup calls and earlier runs
    // are not in the result. Because nothing reaches GL, program, buffer and texture names in the
    // batches can be made up. The same renderer serves every run of a test, which lets a second
    // run show what is forgotten between frames.
    std::vector<GLCall> run(RenderBatch& executed) {
        GLCallLog log(GLCallLog::Mode::Swallow);
        renderer().execute(executed);
        return log.calls();
    }

    // Made once the context is current: it asks GL for its limits.
    OpenGLES20Renderer& renderer() { return *m_renderer; }

    // gtest builds a new fixture for each test, so this starts empty. Executing does not use it
    // up: some tests execute it again and expect the same uploads.
    RenderBatch batch;

private:
    // Held by pointer so that construction can wait for SetUp; a plain member would be built
    // before the context exists.
    std::unique_ptr<OpenGLES20Renderer> m_renderer;
};

TEST_F(ES20RendererCache, ItAsksGLForItsLimitsAndIsTheShaderKind) {
    GLint attributes = 0;
    GLint vectors = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vectors);
    EXPECT_EQ(renderer().attributeCount(), static_cast<std::size_t>(attributes));
    EXPECT_EQ(renderer().uniformSlotCount(), static_cast<std::size_t>(vectors));
    EXPECT_EQ(renderer().getName(), "OpenGLES20Renderer");
    EXPECT_STREQ(renderer().classInfo().m_name, "engine::renderer::OpenGLES20Renderer");

    // With a major version of 2 in the device settings, the factory must choose this renderer. The
    // setting has to be in place before createRenderer is called.
    const kr::test::ScopedDeviceSetting version("opengl.version.major", 2);
    const std::unique_ptr<Renderer> made = createRenderer();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getName(), "OpenGLES20Renderer");
}

// Expected trace: program 3, then (1,2,3,4) once for its three recordings, then (1,2,3,5). The
// second use of program 3 and the repeat after it send nothing. Program 4 is sent and makes the
// unchanged (1,2,3,5) go out again, because GL keeps uniform values per program. That makes five
// calls.
TEST_F(ES20RendererCache, EqualUniformsUploadOnceUntilTheProgramChanges) {
    push(batch, useProgram(3));
    push(batch, vec4(2, 1, 2, 3, 4));
    push(batch, vec4(2, 1, 2, 3, 4));
    UniformVec4AltCommand alt;
    alt.location = 2;
    // The temporary command lives until the end of this full expression, so its array is still
    // valid while memcpy reads it.
    std::memcpy(alt.values, vec4(2, 1, 2, 3, 4).values, sizeof alt.values);
    push(batch, alt);  // the other vec4 command, the same value
    push(batch, vec4(2, 1, 2, 3, 5));
    push(batch, useProgram(3));  // the same program: nothing forgotten
    push(batch, vec4(2, 1, 2, 3, 5));
    push(batch, useProgram(4));
    push(batch, vec4(2, 1, 2, 3, 5));
    const std::vector<GLCall> calls = only(run(batch), {"glUseProgram", "glUniform4fv"});
    // Fatal, since the lines below index up to calls[4].
    ASSERT_EQ(calls.size(), 5U);
    EXPECT_EQ(calls[0], (GLCall{"glUseProgram", {3}}));
    EXPECT_EQ(calls[1].name, "glUniform4fv");
    EXPECT_EQ(calls[2].name, "glUniform4fv");
    EXPECT_EQ(calls[3], (GLCall{"glUseProgram", {4}}));
    EXPECT_EQ(calls[4].name, "glUniform4fv");
    // The next frame starts afresh: the program and its uniforms are sent again.
    EXPECT_EQ(only(run(batch), {"glUseProgram", "glUniform4fv"}).size(), 5U);
}

TEST_F(ES20RendererCache, EachUniformKindComparesItsOwnValue) {
    // One row of the table: record fills a batch, call names the GL function to count, and uploads
    // is how many such calls must remain after the cache has dropped the repeats.
    struct Case {
        const char* name;
        std::function<void(RenderBatch&)> record;
        const char* call;
        std::size_t uploads;
    };
    UniformMatrix4Command matrix;
    matrix.location = 1;
    matrix.matrix[0] = 1;
    // Uses the same location as the matrix above, so that one can displace the other in the cache.
    UniformIdentityMatrixCommand identity;
    identity.location = 1;
    UniformFloatCommand f;
    f.location = 1;
    f.value = 0.5F;
    UniformFloatCommand negativeZero = f;
    // Negative zero equals zero as a float but differs in its sign bit. Comparing with == would
    // drop this upload; comparing bits sends it. The case below thus counts 0.5 once, 0.0 once and
    // -0.0 once, which is 3.
    negativeZero.value = -0.0F;
    UniformFloatCommand zero = f;
    zero.value = 0.0F;
    // The values do not matter: both pushes take this same object, so the second must count as a
    // repeat.
    UniformVec3Command v3;
    v3.location = 1;
    // Equal contents at two different addresses. A cache that compared pointers instead of data
    // would upload the second array again. Both are declared outside the cases, so they outlive
    // every batch that refers to them.
    const float bones[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float sameBones[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<Case> cases = {
        {"a matrix always uploads",
         [&](RenderBatch& b) {
             push(b, matrix);
             push(b, matrix);
         },
         "glUniformMatrix4fv", 2},
        {"the identity uploads once",
         [&](RenderBatch& b) {
             push(b, identity);
             push(b, identity);
         },
         "glUniformMatrix4fv", 1},
        {"a matrix is not an identity in force",
         [&](RenderBatch& b) {
             // The matrix in between must wipe out the knowledge that the identity is in force;
             // otherwise the third command would be dropped and the shader would keep the matrix.
             push(b, identity);
             push(b, matrix);
             push(b, identity);
         },
         "glUniformMatrix4fv", 3},
        {"floats compare by their bits",
         [&](RenderBatch& b) {
             push(b, f);
             push(b, f);
             push(b, zero);
             push(b, negativeZero);
         },
         "glUniform1f", 3},
        {"a vec3",
         [&](RenderBatch& b) {
             push(b, v3);
             push(b, v3);
         },
         "glUniform3fv", 1},
        {"vec2 values",
         [&](RenderBatch& b) {
             // The last pair holds the same numbers in the other order, so it is a different
             // value: (1,2) is sent, its repeat dropped and (2,1) sent.
             push(b, vec2(1, 1, 2));
             push(b, vec2(1, 1, 2));
             push(b, vec2(1, 2, 1));
         },
         "glUniform2fv", 2},
        {"ints and samplers share glUniform1i",
         [&](RenderBatch& b) {
             UniformSamplerCommand sampler;
             sampler.location = 1;
             sampler.unit = 2;
             // Value 2 is sent as an int, then the sampler's unit 2 at the same location is
             // dropped as equal, then 3 is sent. The cache compares the integer, not the kind of
             // command that brought it.
             push(b, integer(1, 2));
             push(b, sampler);
             push(b, integer(1, 3));
         },
         "glUniform1i", 2},
        {"vec4 arrays inline and by reference compare their data",
         [&](RenderBatch& b) {
             // The inline array is sent and the reference to equal data is dropped. The last one
             // has a count of 1 instead of 2, so it is sent although its four floats match the
             // start of the array in force.
             ASSERT_TRUE(appendUniformVec4Array(b, 1, bones, 2));
             ASSERT_TRUE(appendUniformVec4ArrayReference(b, 1, sameBones, 2));
             ASSERT_TRUE(appendUniformVec4ArrayReference(b, 1, sameBones, 1));
         },
         "glUniform4fv", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new batch for each case, but the renderer is shared. All cases write location 1, so
        // the counts are right only if no value survives from the case before.
        RenderBatch b;
        push(b, useProgram(1));
        c.record(b);
        EXPECT_EQ(only(run(b), {c.call}).size(), c.uploads);
    }
}

// Commands between the begin and end markers are stored by location and send nothing. Applying
// location 4 sends 7, applying it again sends nothing, the explicit 9 replaces it, and the next
// apply therefore sends 7 again. The vec2 stored at location 5 is never applied, so no
// glUniform2fv may appear.
TEST_F(ES20RendererCache, DefaultsAreStoredThenAppliedWhenNotInForce) {
    UniformSamplerCommand sampler;
    sampler.location = 6;
    sampler.unit = 3;
    push(batch, useProgram(1));
    push(batch, BeginUniformDefaultsCommand{});
    push(batch, integer(4, 7));
    push(batch, vec2(5, 1, 2));
    push(batch, sampler);
    push(batch, EndUniformDefaultsCommand{});
    push(batch, unit(1));
    push(batch, applyDefault(4));
    push(batch, applyDefault(4));
    push(batch, integer(4, 9));
    push(batch, applyDefault(4));
    push(batch, applyDefault(6));
    push(batch, applyDefault(8));  // nothing stored there
    const std::vector<GLCall> calls = only(run(batch), {"glUniform1i", "glUniform2fv"});
    // The sampler default uploads its own unit, whatever unit is selected.
    EXPECT_EQ(calls, (std::vector<GLCall>{{"glUniform1i", {4, 7}},
                                          {"glUniform1i", {4, 9}},
                                          {"glUniform1i", {4, 7}},
                                          {"glUniform1i", {6, 3}}}));
    // The highest location holding a default is 6, and slots count from 0, which gives 7. Applying
    // the empty location 8 must not raise the count.
    EXPECT_EQ(renderer().usedUniformSlots(), 7U);
}

// Setting an attribute only notes it; the next vertex buffer bind sends it. glVertexAttribPointer
// captures the buffer bound at that moment, so going from buffer 7 to 8 must send every enabled
// attribute again although none has changed, while binding 7 twice with equal attributes sends
// nothing.
TEST_F(ES20RendererCache, AttributesReachGLAtTheNextVertexBufferBind) {
    push(batch, useProgram(1));
    push(batch, attribute(0, 3, 32, 0));
    push(batch, attribute(3, 2, 32, 24, VertexAttributeType_UnsignedByte, true));
    push(batch, vertexBuffer(7));
    push(batch, attribute(0, 3, 32, 0));  // unchanged
    push(batch, vertexBuffer(7));
    push(batch, vertexBuffer(8));
    // The filter below leaves out glDisableVertexAttribArray, so what shows here is that the
    // following bind of buffer 8 enables and points nothing more.
    push(batch, DisableVertexAttributeCommand{});  // attribute 0
    push(batch, vertexBuffer(8));
    std::vector<GLCall> calls =
        only(run(batch), {"glEnableVertexAttribArray", "glVertexAttribPointer", "glBindBuffer"});
    EXPECT_EQ(calls, (std::vector<GLCall>{
                         {"glBindBuffer", {GL_ARRAY_BUFFER, 7}},
                         {"glEnableVertexAttribArray", {0}},
                         {"glVertexAttribPointer", {0, 3, GL_FLOAT, 0, 32, 0}},
                         {"glEnableVertexAttribArray", {3}},
                         {"glVertexAttribPointer", {3, 2, GL_UNSIGNED_BYTE, 1, 32, 24}},
                         {"glBindBuffer", {GL_ARRAY_BUFFER, 8}},
                         {"glEnableVertexAttribArray", {0}},
                         {"glVertexAttribPointer", {0, 3, GL_FLOAT, 0, 32, 0}},
                         {"glEnableVertexAttribArray", {3}},
                         {"glVertexAttribPointer", {3, 2, GL_UNSIGNED_BYTE, 1, 32, 24}},
                     }));

    // A new program disables at the next bind every attribute not set again; a stride of 128 bytes or
    // more stays a stride.
    RenderBatch next;
    // The first program's setup is repeated because each execute starts afresh: attribute 3 has to
    // be in force in this batch before the second program can cause it to be disabled.
    push(next, useProgram(1));
    push(next, attribute(0, 3, 32, 0));
    push(next, attribute(3, 2, 32, 24, VertexAttributeType_UnsignedByte, true));
    push(next, vertexBuffer(7));
    push(next, useProgram(2));
    // The type value 99 must come out as GL_FLOAT, and the stride of 200 must survive the packing
    // unchanged.
    push(next, attribute(0, 4, 200, 16, 99));
    push(next, vertexBuffer(7));
    calls =
        only(run(next), {"glEnableVertexAttribArray", "glDisableVertexAttribArray", "glVertexAttribPointer"});
    ASSERT_GE(calls.size(), 3U);
    // Only the last bind is of interest, so the calls made for the first program are cut off. The
    // size check above keeps end() - 3 within the vector.
    const std::vector<GLCall> last(calls.end() - 3, calls.end());
    EXPECT_EQ(last, (std::vector<GLCall>{{"glEnableVertexAttribArray", {0}},
                                         {"glVertexAttribPointer", {0, 4, GL_FLOAT, 0, 200, 16}},
                                         {"glDisableVertexAttribArray", {3}}}));
}

// Real buffer names here: the calls go through to GL, where the draws fail harmlessly (no program).
TEST_F(ES20RendererCache, StreamedDrawsUploadEachStreamOnceAndPointAtTheirOwnVertices) {
    using Stream = RenderBatch::Stream;
    // appendStream writes each piece's byte offset within its stream here. The draws and the
    // expected pointers use these offsets instead of assuming where a piece starts.
    std::uint32_t vertices[2] = {};
    std::uint32_t indices[2] = {};
    // Four vertices of 28 bytes. The reserved memory is left unfilled, since the test compares
    // calls and not what is drawn.
    ASSERT_NE(batch.appendStream(Stream::Vertices, 4 * 28, vertices[0]), nullptr);
    ASSERT_NE(batch.appendStream(Stream::Indices, 6 * 2, indices[0]), nullptr);
    ASSERT_NE(batch.appendStream(Stream::Vertices, 3 * 28, vertices[1]), nullptr);
    ASSERT_NE(batch.appendStream(Stream::Indices, 3 * 2, indices[1]), nullptr);
    const auto draw = [](std::uint32_t vertexOffset, std::uint32_t vertexBytes, std::uint32_t indexOffset,
                         std::uint32_t count) {
        DrawStreamedCommand c;
        // The expected calls show this primitive value as GL_TRIANGLES.
        c.primitive = 5;
        c.vertex_offset = vertexOffset;
        c.vertex_bytes = vertexBytes;
        c.index_offset = indexOffset;
        c.index_count = count;
        return c;
    };
    push(batch, useProgram(1));
    push(batch, attribute(0, 3, 28, 0));
    push(batch, attribute(2, 4, 28, 12));
    push(batch, draw(vertices[0], 4 * 28, indices[0], 6));
    push(batch, draw(vertices[1], 3 * 28, indices[1], 3));
    push(batch, vertexBuffer(7));                               // a mesh's buffer: offsets from 0 again
    // The second vertex piece follows the first, at byte 4 * 28 = 112. Another 112 bytes from
    // there end at 224, beyond the 7 * 28 = 196 bytes in the stream, so the draw must be skipped.
    push(batch, draw(vertices[1], 4 * 28, indices[1], 3));      // past the vertex stream
    // GL_UNSIGNED_SHORT indices take two bytes, so an odd byte offset cannot start one. This draw
    // is skipped too, yet the message list below holds just the warning for the draw before it.
    push(batch, draw(vertices[0], 4 * 28, indices[1] + 1, 1));  // an odd index offset
    dbg::PrintCapture capture;
    GLCallLog log;
    renderer().execute(batch);
    // A store for each stream, then the stream written into it.
    const std::vector<GLCall> uploads = only(log.calls(), {"glBufferData", "glBufferSubData"});
    ASSERT_EQ(uploads.size(), 4U);
    EXPECT_EQ(uploads[0].name, "glBufferData");
    EXPECT_EQ(uploads[0].args[0], GL_ARRAY_BUFFER);
    // At least, not exactly: the store may be larger than the stream. The upload checked next must
    // cover exactly the 196 bytes used.
    EXPECT_GE(uploads[0].args[1], 7 * 28);
    EXPECT_EQ(uploads[0].args[3], GL_STREAM_DRAW);
    EXPECT_EQ(uploads[1].name, "glBufferSubData");
    // Just target, offset and size are compared; the fourth argument of glBufferSubData is a data
    // pointer, which has no predictable value.
    EXPECT_EQ((std::vector<double>(uploads[1].args.begin(), uploads[1].args.begin() + 3)),
              (std::vector<double>{GL_ARRAY_BUFFER, 0, 7 * 28}));
    EXPECT_EQ(uploads[3].name, "glBufferSubData");
    // Three indices take 8 bytes: pieces start on 4-byte boundaries.
    EXPECT_EQ((std::vector<double>(uploads[3].args.begin(), uploads[3].args.begin() + 3)),
              (std::vector<double>{GL_ELEMENT_ARRAY_BUFFER, 0, 6 * 2 + 8}));
    const std::vector<GLCall> binds = only(log.calls(), {"glBindBuffer"});
    ASSERT_GE(binds.size(), 2U);
    // The first buffer bound during an execution serves as the name of its stream buffer. The ring
    // check further down uses the same rule, so the names can be compared.
    const double streamBuffer = binds[0].args[1];
    EXPECT_NE(streamBuffer, 0);

    const auto v0 = static_cast<double>(vertices[0]);
    const auto v1 = static_cast<double>(vertices[1]);
    // A streamed draw adds its vertex offset to every attribute's own offset, so attribute 2
    // points at v0 + 12 and then at v1 + 12. The last two pointers come from binding buffer 7,
    // where offsets count from 0. No glDrawElements follows them because both remaining draws are
    // skipped.
    EXPECT_EQ(only(log.calls(), {"glVertexAttribPointer", "glDrawElements"}),
              (std::vector<GLCall>{
                  {"glVertexAttribPointer", {0, 3, GL_FLOAT, 0, 28, v0}},
                  {"glVertexAttribPointer", {2, 4, GL_FLOAT, 0, 28, v0 + 12}},
                  {"glDrawElements", {GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, static_cast<double>(indices[0])}},
                  {"glVertexAttribPointer", {0, 3, GL_FLOAT, 0, 28, v1}},
                  {"glVertexAttribPointer", {2, 4, GL_FLOAT, 0, 28, v1 + 12}},
                  {"glDrawElements", {GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, static_cast<double>(indices[1])}},
                  {"glVertexAttribPointer", {0, 3, GL_FLOAT, 0, 28, 0}},
                  {"glVertexAttribPointer", {2, 4, GL_FLOAT, 0, 28, 12}},
              }));
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{
                  "OpenGLES20Renderer::execute - WARNING - a streamed draw at vertex byte " +
                  std::to_string(vertices[1]) + " names bytes outside the batch's streams; skipped"});

    // Every execution uploads its batch's streams anew, into the next buffers of a ring of three;
    // the fourth comes back to the first, whose stores are big enough already.
    std::vector<double> ring = {streamBuffer};
    for (int execution = 2; execution <= 4; ++execution) {
        // Without clearing, the calls of earlier executions would stay in the log, and both the
        // counts and the first bind would be wrong.
        log.clear();
        renderer().execute(batch);
        EXPECT_EQ(only(log.calls(), {"glBufferSubData"}).size(), 2U);
        EXPECT_EQ(only(log.calls(), {"glBufferData"}).size(), execution <= 3 ? 2U : 0U);
        ring.push_back(only(log.calls(), {"glBindBuffer"}).front().args[1]);
    }
    EXPECT_NE(ring[1], ring[0]);
    EXPECT_NE(ring[2], ring[1]);
    EXPECT_EQ(ring[3], ring[0]);
}

// The first unbind selects unit 0 without a bind. The repeated select and the repeated bind on
// unit 2 are dropped, and the first unbind there binds texture 0 while the second finds nothing
// left. Selecting unit 9 must add no call to this list.
TEST_F(ES20RendererCache, TextureUnitsBindOnceAndUnbindOnlyWhatWasUsed) {
    push(batch, UnbindUnitTextureCommand{});  // unit 0 made known, nothing bound to forget
    push(batch, unit(2));
    push(batch, unit(2));
    push(batch, texture(11));
    push(batch, texture(11));
    push(batch, UnbindUnitTextureCommand{});
    push(batch, UnbindUnitTextureCommand{});
    push(batch, unit(9));
    const std::vector<GLCall> calls = only(run(batch), {"glActiveTexture", "glBindTexture"});
    EXPECT_EQ(calls, (std::vector<GLCall>{{"glActiveTexture", {GL_TEXTURE0}},
                                          {"glActiveTexture", {GL_TEXTURE0 + 2}},
                                          {"glBindTexture", {GL_TEXTURE_2D, 11}},
                                          {"glBindTexture", {GL_TEXTURE_2D, 0}}}));
}

TEST_F(ES20RendererCache, BuiltinUniformsComeFromTheTransformBlock) {
    SetTransformsCommand transforms;
    transforms.block.viewport_width = 320;
    transforms.block.viewport_height = 480;
    push(batch, transforms);
    // The loop runs one index past the last builtin on purpose: that extra command must send
    // nothing. Locations start at 20 and rise with the index, so the location in each logged call
    // tells which builtin made it.
    for (std::uint32_t index = 0; index <= kBuiltinUniformCount; ++index) {
        SetBuiltinUniformCommand builtin;
        builtin.location = 20 + index;
        builtin.builtin = index;
        push(batch, builtin);
    }
    const std::vector<GLCall> calls =
        only(run(batch), {"glUniformMatrix4fv", "glUniform3fv", "glUniform2fv", "glUniform2iv"});
    std::vector<std::string> names;
    for (const GLCall& call : calls) {
        // The log keeps arguments as doubles; without the cast to int, to_string would give
        // "20.000000" instead of "20".
        names.push_back(call.name + " " + std::to_string(static_cast<int>(call.args[0])));
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "glUniformMatrix4fv 20", "glUniformMatrix4fv 21", "glUniformMatrix4fv 22",
                         "glUniformMatrix4fv 23", "glUniform3fv 24", "glUniform3fv 25", "glUniform3fv 26",
                         "glUniform3fv 27", "glUniform2iv 28", "glUniform2fv 29", "glUniform2fv 30"}));
}

TEST_F(ES20RendererCache, CommandsBeyondTheLimitsAreSkippedOrUncached) {
    dbg::PrintCapture capture;
    // Five past the slot count, so this location has no cache entry. Both equal vec4 commands must
    // then reach GL, since a repeat cannot be recognised. The one inside the defaults list can be
    // neither stored nor sent, so the count stays at 2.
    const auto far = static_cast<std::uint32_t>(renderer().uniformSlotCount() + 5);
    push(batch, useProgram(1));
    push(batch, vec4(far, 1, 1, 1, 1));
    push(batch, vec4(far, 1, 1, 1, 1));
    push(batch, BeginUniformDefaultsCommand{});
    push(batch, vec4(far, 2, 2, 2, 2));
    push(batch, EndUniformDefaultsCommand{});
    push(batch, applyDefault(far));
    // Attribute indices run from 0 to the count less one, so the count itself is the first that GL
    // does not offer.
    push(batch, attribute(static_cast<std::uint32_t>(renderer().attributeCount()), 3, 12, 0));
    push(batch, vertexBuffer(1));
    const std::vector<GLCall> calls = run(batch);
    EXPECT_EQ(only(calls, {"glUniform4fv"}).size(), 2U);
    EXPECT_TRUE(only(calls, {"glEnableVertexAttribArray"}).empty());
    EXPECT_TRUE(capture.contains("OpenGLES20Renderer::execute - WARNING - uniform location " +
                                 std::to_string(far) + " has no slot to keep a default in; skipped"));
    EXPECT_TRUE(capture.contains("OpenGLES20Renderer::execute - WARNING - vertex attribute " +
                                 std::to_string(renderer().attributeCount()) +
                                 " is beyond what GL offers; skipped"));

    // An array whose header is too short for its count reads nothing past its end.
    RenderBatch broken;
    std::uint8_t* const at = broken.reserve(Op_UniformVec4Array, 32);
    ASSERT_NE(at, nullptr);
    // Five vec4 values need 5 * 16 = 80 bytes, but just 32 were reserved. The renderer must
    // compare the count with the command's size before it reads, and then send nothing.
    const std::uint32_t count = 5;
    std::memcpy(at + 8, &count, sizeof count);
    EXPECT_TRUE(only(run(broken), {"glUniform4fv"}).empty());
}

// A defaults list runs to its end marker or to the batch's end; what follows it executes as usual.
TEST_F(ES20RendererCache, ADefaultsListEndsAtItsMarkerOrTheBatchEnd) {
    push(batch, useProgram(1));
    push(batch, BeginUniformDefaultsCommand{});
    push(batch, integer(1, 5));
    push(batch, useProgram(2));  // not a uniform: skipped inside the list
    push(batch, EndUniformDefaultsCommand{});
    push(batch, integer(2, 6));
    // No end marker follows, so the list takes in the rest of the batch: the value for location 3
    // is only stored and must not show up as a glUniform1i.
    push(batch, BeginUniformDefaultsCommand{});
    push(batch, integer(3, 8));
    const std::vector<GLCall> calls = only(run(batch), {"glUseProgram", "glUniform1i"});
    EXPECT_EQ(calls, (std::vector<GLCall>{{"glUseProgram", {1}}, {"glUniform1i", {2, 6}}}));
}

// ---------------------------------------------------------------------------------------------
// A triangle drawn on llvmpipe

// The flat shaders of tests/engine/renderer/fixtures/shaders/ with defines, and a triangle from an OBJ
// file, recorded the way materials record a draw.
class ES20RendererPixels : public kr::test::HeadlessGLTest {
protected:
    // Runs once for all tests of the fixture, because the mounts are shared. The triangle has its
    // right angle at the lower left, so a flipped or mirrored picture would not match the
    // reference.
    static void SetUpTestSuite() {
        s_dir = new kr::test::TempDir();
        s_dir->write("triangle.obj", "v -0.8 -0.8 0\nv 0.8 -0.8 0\nv -0.8 0.8 0\nf 1 2 3\n");
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("pixelmeshes", s_dir->path()));
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder(
            "pixelshaders", std::string(kr::test::sourceDir()) + "/tests/engine/renderer/fixtures/shaders"));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // The fixture lets go of its own references first, then the resources are unloaded and
    // flushed. The base class comes last, so that the GL context is still there while GL objects
    // are being released.
    void TearDown() override {
        mesh.reset();
        program.reset();
        engine::Resources::instance().unload("pixelshaders", ".*");
        engine::Resources::instance().unload("pixelmeshes", ".*");
        engine::Resources::instance().unload("instance", "es20program/.*");
        engine::Resources::instance().flush();
        HeadlessGLTest::TearDown();
    }

    // Loads both shaders and links them into a program, then loads the mesh. The defines become
    // part of a shader's URI, so the same source with other defines is a different resource.
    // Loading the program a second time with equal options must give back the same object, not a
    // second one.
    void load() {
        engine::Resources& resources = engine::Resources::instance();
        const auto vertex = engine::OpenGLShader::load(resources, engine::URI("pixelshaders://flat.vert"),
                                                       engine::OpenGLShaderOptions(0, {"SCALE 0.5"}));
        const auto fragment = engine::OpenGLShader::load(resources, engine::URI("pixelshaders://flat.frag"),
                                                         engine::OpenGLShaderOptions(1, {"TINT"}));
        ASSERT_TRUE(vertex && fragment);
        EXPECT_EQ(vertex->getURI(), engine::URI("pixelshaders://flat.vert?defines=SCALE 0.5"));
        EXPECT_EQ(fragment->getURI(), engine::URI("pixelshaders://flat.frag?defines=TINT"));
        program =
            engine::casting::fast_cast<engine::OpenGLES20GPUProgram>(engine::OpenGLGPUProgramResource::load(
                resources, engine::OpenGLGPUProgramOptions(vertex, fragment)));
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(engine::OpenGLGPUProgramResource::load(resources,
                                                         engine::OpenGLGPUProgramOptions(vertex, fragment)),
                  program);
        mesh = resources.get<engine::MeshResource>(engine::URI("pixelmeshes://triangle.obj"));
        ASSERT_NE(mesh, nullptr);
    }

    // One frame: cleared to black, the triangle moved by (0.25, 0.125) in the engine's row-major order.
    void record(RenderBatch& batch) const {
        push(batch, BindDefaultFramebufferCommand{});
        ViewportCommand viewport;
        viewport.width = kWidth;
        viewport.height = kHeight;
        push(batch, viewport);
        ClearCommand clear;
        // The clear alpha of 1 is what makes the alpha 255 outside the triangle as well, as the
        // pixel comparison expects.
        clear.clear_color = 1;
        clear.alpha = 1;
        push(batch, clear);
        // The program has to come before its uniforms: glUniform calls act on the program in use,
        // and a change of program makes the renderer forget the values it has sent.
        program->bind(batch);
        for (const auto& uniform : program->getUniforms()) {
            if (uniform.semantic == engine::UniformSemantic_ModelViewProjection) {
                UniformMatrix4Command matrix;
                matrix.location = static_cast<std::uint32_t>(uniform.location);
                // In row-major order the translation is the last entry of the first two rows: x
                // gains 0.25 and y gains 0.125.
                const float m[16] = {1, 0, 0, 0.25F, 0, 1, 0, 0.125F, 0, 0, 1, 0, 0, 0, 0, 1};
                std::memcpy(matrix.matrix, m, sizeof m);
                push(batch, matrix);
            } else if (uniform.semantic == engine::UniformSemantic_GlobalColor) {
                push(batch, vec4(static_cast<std::uint32_t>(uniform.location), 0.25F, 0.5F, 1.0F, 1.0F));
            }
        }
        const engine::VertexDescription& layout = mesh->getVertexDescription();
        for (const auto& a : program->getAttributes()) {
            // Semantics count from 1 and layout elements from 0, hence the subtraction. An
            // attribute whose semantic lies outside 1 to 8, or which the mesh has no element for,
            // gets no command.
            const auto element = layout.getElement(static_cast<std::size_t>(a.semantic - 1));
            if (a.semantic >= 1 && a.semantic <= 8 && element) {
                push(batch, attribute(static_cast<std::uint32_t>(a.location), element->count(),
                                      layout.getStride(), element->offset()));
            }
        }
        // Must follow the attribute commands, since they reach GL only when a vertex buffer is
        // bound.
        mesh->bind(batch);
        mesh->draw(batch);
    }

    // Each frame gets its own renderer, so nothing cached from an earlier frame, or from a context
    // that is gone, can suppress a call.
    [[nodiscard]] os::display::Pixels frame() const {
        OpenGLES20Renderer renderer;
        RenderBatch batch;
        record(batch);
        renderer.execute(batch);
        return os::display::readFramebuffer(0, 0, kWidth, kHeight);
    }

    // The mounted mesh folder points into this directory, so it has to live as long as the suite
    // and not just one test.
    static kr::test::TempDir* s_dir;
    std::shared_ptr<engine::OpenGLES20GPUProgram> program;
    std::shared_ptr<engine::MeshResource> mesh;
};

kr::test::TempDir* ES20RendererPixels::s_dir = nullptr;

// The coverage of the same triangle as numpy rasterises it at pixel centres: "1" inside, "0" outside,
// "?" within a hundredth of a pixel of an edge; rows bottom first.
std::string referenceCoverage(int width, int height) {
    // The corners are halved, as the SCALE define asks, moved by the matrix's offset and mapped to
    // the window by (c + 1) / 2 times the size: (-0.8, -0.8) becomes (-0.15, -0.275) and lands at
    // 0.425 W, 0.3625 H. For each edge, the cross product divided by the edge's length is the
    // signed distance of a pixel centre. The corners run counter-clockwise, so a pixel is inside
    // when all three distances are positive.
    return kr::test::runPython(R"(
import numpy as np
W, H = )" + std::to_string(width) +
                               ", " + std::to_string(height) + R"(
corners = np.array([[-0.8, -0.8], [0.8, -0.8], [-0.8, 0.8]]) * 0.5 + np.array([0.25, 0.125])
window = (corners + 1.0) * 0.5 * np.array([W, H])
ys, xs = np.mgrid[0:H, 0:W] + 0.5
inside = np.ones((H, W), bool)
near = np.zeros((H, W), bool)
for i in range(3):
    a, b = window[i], window[(i + 1) % 3]
    edge = (b[0] - a[0]) * (ys - a[1]) - (b[1] - a[1]) * (xs - a[0])
    distance = edge / np.hypot(*(b - a))
    inside &= distance > 0
    near |= np.abs(distance) < 0.01
print(''.join('?' if n else ('1' if i else '0') for n, i in zip(near.ravel(), inside.ravel())))
)");
}

TEST_F(ES20RendererPixels, ATriangleOfAProgramWithDefinesReadsBackAsNumpyRasterisesIt) {
    load();
    const os::display::Pixels pixels = frame();
    ASSERT_EQ(pixels.width, kWidth);
    const std::string coverage = referenceCoverage(kWidth, kHeight);
    // The extra character is the newline that Python's print adds.
    ASSERT_EQ(coverage.size(), static_cast<std::size_t>(kWidth * kHeight) + 1);
    int inside = 0;
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const char expected = coverage[static_cast<std::size_t>(y * kWidth + x)];
            // This close to an edge, rounding decides whether the pixel is covered, so either
            // result is accepted.
            if (expected == '?') {
                continue;
            }
            const std::uint8_t* p = pixels.at(x, y);
            // The drawn colour is (0.25, 0.5, 1, 1) times 255: 63.75 gives 64, and 127.5 may round
            // to 127 or 128. That is why the comparison below allows a difference of 1.
            const int want[4] = {expected == '1' ? 64 : 0, expected == '1' ? 128 : 0,
                                 expected == '1' ? 255 : 0, 255};
            bool same = true;
            for (int c = 0; c < 4; ++c) {
                same = same && std::abs(p[c] - want[c]) <= 1;
            }
            wrong += same ? 0 : 1;
            inside += expected == '1' ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Counts pixels the reference calls inside, so that an empty or tiny reference triangle cannot
    // let the comparison pass with almost nothing tested.
    EXPECT_GT(inside, 100);
}

// A lost context: the resources drop their GL objects, the context is made anew, the resources rebuild
// theirs, and the same frame reads back the same.
TEST_F(ES20RendererPixels, AfterTheContextIsMadeAgainTheSameFrameReadsBackEqual) {
    load();
    const os::display::Pixels before = frame();
    // Has to be set before suspend is called, so that the resources treat the coming suspend as
    // one that loses the context.
    const kr::test::ScopedDeviceSetting nukes("platform.suspend.nukes_opengl_context", true);
    // The order matters: GL objects are dropped while the old context is still current, then that
    // context goes, and resume comes only once the new one is current, so that everything is
    // rebuilt there.
    engine::Resources::instance().suspend();
    engine::Resources::instance().flush();
    context.reset();
    context = kr::test::makeCurrentGLContext(kWidth, kHeight);
    ASSERT_NE(context, nullptr);
    engine::Resources::instance().resume();
    // The fixture still holds the same program object as before; it must have been linked again by
    // resume, without another load.
    ASSERT_TRUE(program->isLinked());
    const os::display::Pixels after = frame();
    ASSERT_EQ(after.width, kWidth);
    // Exact equality, without the tolerance used against numpy, because both frames come from the
    // same renderer code and the same commands.
    EXPECT_EQ(after.rgba, before.rgba);
    // The window's centre lies inside the triangle, which spans 0.425 to 0.825 of the width and
    // 0.3625 to 0.7625 of the height. Without this check, two frames showing nothing but the clear
    // would also be equal.
    const std::uint8_t* centre = after.at(kWidth / 2, kHeight / 2);
    EXPECT_EQ(centre[2], 255);  // the triangle is there, not only the clear
}

}  // namespace
