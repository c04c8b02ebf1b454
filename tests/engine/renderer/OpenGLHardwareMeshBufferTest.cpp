/*
 * Exercises the OpenGL mesh buffer in a headless context. Uploads reach GL at once and are checked
 * through a log of GL calls and through the size GL reports, while binds and draws are merely
 * recorded in a RenderBatch and checked as commands. Buffers are requested through the shared
 * resource manager, and the GL name of a destroyed one is deleted when that manager is flushed, so
 * the flush has to happen while the context is still current. Further tests cover refused uploads
 * and the loss and return of the context.
 */
#include <memory>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLHardwareMeshBuffer.h"
#include "engine/renderer/OpenGLHardwareMeshBufferLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"
#include "tests/support/GLCallLog.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/RenderStream.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace {

using engine::HardwareMeshBuffer;
using engine::OpenGLHardwareMeshBuffer;
using kr::test::GLCallLog;

class MeshBuffers : public kr::test::HeadlessGLTest {
protected:
    void TearDown() override {
        // The names of this context are deleted before the context goes.
        engine::Resources::instance().flush();
        HeadlessGLTest::TearDown();
    }

    // A failed expectation here is recorded but does not end the test, so callers assert on the
    // pointer before they use it.
    static std::shared_ptr<OpenGLHardwareMeshBuffer> make() {
        auto buffer = engine::casting::fast_cast<OpenGLHardwareMeshBuffer>(
            HardwareMeshBuffer::make(engine::Resources::instance()));
        EXPECT_NE(buffer, nullptr);
        return buffer;
    }

    // The store's size as GL reports it.
    static GLint glSize(const OpenGLHardwareMeshBuffer& buffer) {
        // Leaves the buffer bound and makes GL calls of its own, so it is called when no call log
        // is being compared.
        glBindBuffer(GL_ARRAY_BUFFER, buffer.getBufferName());
        // Starts at -1 so that a query that writes nothing cannot pass for an empty store.
        GLint size = -1;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        return size;
    }
};

TEST_F(MeshBuffers, UploadsGrowTheStoreAndCopyOnlyWhatTheyMust) {
    struct Upload {
        std::uint32_t size;
        std::uint32_t offset;
        // False passes a null pointer, which reserves room without copying anything.
        bool data;
        // Asks for a new store even when the present one has the right size.
        bool discard;
        // Asks for a store of just the needed size, even if that means shrinking it.
        bool exact;
    };
    struct Case {
        const char* name;
        std::vector<Upload> uploads;
        std::vector<std::string> lastCalls;  // the calls of the last upload
        // The size after the last upload, compared both with the buffer's own count and with GL's.
        GLint capacity;
    };
    // A new store is sized to offset plus size, so 32 bytes at 16 give 48. That upload reallocates
    // because 32 exceeds the 16 bytes held, whereas 16 bytes at 48 end exactly at 64 and are
    // copied in place. When a store is replaced, glBufferData just reserves it and the bytes
    // follow through glBufferSubData, which is why an upload without data lacks the second call.
    const std::vector<Case> cases = {
        {"size 0 makes no call, not even the bind", {{0, 0, true, true, true}}, {}, 0},
        {"a smaller upload only copies",
         {{100, 0, true, false, false}, {60, 0, true, false, false}},
         {"glBindBuffer", "glBufferSubData"},
         100},
        {"exactly sized, it reallocates",
         {{100, 0, true, false, false}, {60, 0, true, false, true}},
         {"glBindBuffer", "glBufferData", "glBufferSubData"},
         60},
        {"discard re-specifies the same size",
         {{64, 0, true, false, false}, {64, 0, true, true, false}},
         {"glBindBuffer", "glBufferData", "glBufferSubData"},
         64},
        {"no data only reserves", {{64, 0, false, false, false}}, {"glBindBuffer", "glBufferData"}, 64},
        {"an upload inside the store at an offset",
         {{64, 0, true, false, false}, {16, 48, true, false, false}},
         {"glBindBuffer", "glBufferSubData"},
         64},
        {"a reallocating upload at an offset holds its end",
         {{16, 0, true, false, false}, {32, 16, true, false, false}},
         {"glBindBuffer", "glBufferData", "glBufferSubData"},
         48},
    };
    // Longer than the largest upload in the table, which is 100 bytes.
    const std::vector<std::uint8_t> bytes(128, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new buffer for each case, so that each starts with a capacity of 0.
        const auto buffer = make();
        ASSERT_NE(buffer, nullptr);
        std::vector<std::string> last;
        for (const Upload& u : c.uploads) {
            // A log for each upload, so that the names kept at the end are those of the last one
            // alone. It is gone before glSize makes its calls.
            GLCallLog log;
            buffer->upload(u.data ? bytes.data() : nullptr, u.size, HardwareMeshBuffer::Usage_Static,
                           HardwareMeshBuffer::Kind_Vertex, u.offset, u.discard, u.exact);
            last = log.names();
        }
        EXPECT_EQ(last, c.lastCalls);
        EXPECT_EQ(static_cast<GLint>(buffer->getCapacity()), c.capacity);
        EXPECT_EQ(glSize(*buffer), c.capacity);
    }
}

TEST_F(MeshBuffers, AnUploadPastTheStoreThatKeepsItIsRefused) {
    const auto buffer = make();
    ASSERT_NE(buffer, nullptr);
    const std::vector<std::uint8_t> bytes(64, 1);
    buffer->upload(bytes.data(), 64, HardwareMeshBuffer::Usage_Static, HardwareMeshBuffer::Kind_Index, 0,
                   false, false);
    dbg::PrintCapture capture;
    GLCallLog log;
    // The 32 bytes would fit a store of 64 by size, so the store is to be kept, but from byte 48
    // they would end at 80.
    buffer->upload(bytes.data(), 32, HardwareMeshBuffer::Usage_Static, HardwareMeshBuffer::Kind_Index, 48,
                   false, false);
    // The range is checked before the bind, so a refused upload leaves GL untouched.
    EXPECT_TRUE(log.calls().empty());
    EXPECT_TRUE(
        capture.contains("OpenGLHardwareMeshBuffer::upload - WARNING - 32 bytes at byte 48 run past the 64 "
                         "bytes of buffer " +
                         std::to_string(buffer->getBufferName()) + "; refused"));
    EXPECT_EQ(buffer->getCapacity(), 64U);
}

TEST_F(MeshBuffers, UsageHintsAndBufferKindsChooseTheGLEnums) {
    struct Case {
        int usage;
        unsigned es11;
        unsigned es20;
    };
    // OpenGL ES 1.1 has no stream hint, so usage 2 becomes dynamic there. A value outside the
    // known ones, here 7, falls back to dynamic in both versions.
    const Case cases[] = {{0, GL_STATIC_DRAW, GL_STATIC_DRAW},
                          {1, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW},
                          {2, GL_DYNAMIC_DRAW, GL_STREAM_DRAW},
                          {7, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW}};
    for (const Case& c : cases) {
        EXPECT_EQ(OpenGLHardwareMeshBuffer::usageForES11(c.usage), c.es11) << c.usage;
        EXPECT_EQ(OpenGLHardwareMeshBuffer::usageForES20(c.usage), c.es20) << c.usage;
    }
    const auto buffer = make();
    ASSERT_NE(buffer, nullptr);
    GLCallLog log;
    buffer->upload(nullptr, 8, HardwareMeshBuffer::Usage_Stream, HardwareMeshBuffer::Kind_Index, 0, false,
                   false);
    // The store already holds 8 bytes, so without discard this upload would have no reason to call
    // glBufferData and its hint would not show.
    buffer->upload(nullptr, 8, HardwareMeshBuffer::Usage_Dynamic, HardwareMeshBuffer::Kind_Vertex, 0, true,
                   false);
    // Arguments are logged as numbers: the null data pointer appears as 0, between the size and
    // the usage.
    EXPECT_EQ(log.calls(),
              (std::vector<kr::test::GLCall>{
                  {"glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, static_cast<double>(buffer->getBufferName())}},
                  {"glBufferData", {GL_ELEMENT_ARRAY_BUFFER, 8, 0, GL_STREAM_DRAW}},
                  {"glBindBuffer", {GL_ARRAY_BUFFER, static_cast<double>(buffer->getBufferName())}},
                  {"glBufferData", {GL_ARRAY_BUFFER, 8, 0, GL_DYNAMIC_DRAW}},
              }));
}

TEST_F(MeshBuffers, BindsAndDrawsAreRecordedAsCommands) {
    const auto buffer = make();
    ASSERT_NE(buffer, nullptr);
    engine::renderer::RenderBatch batch;
    buffer->bindAsIndexBuffer(batch);
    buffer->bindAsVertexBuffer(batch, engine::VertexDescription::predefinedVertex());
    buffer->drawArrays(batch, 4, 2, 9);
    buffer->drawIndexed(batch, 5, 36, 2, 12);
    const auto commands = kr::test::commandsOf(batch);
    // Asserted, because the lines below index the four commands and read each as a particular
    // type.
    ASSERT_EQ(kr::test::opcodesOf(commands), (std::vector<std::uint16_t>{17, 18, 19, 20}));
    EXPECT_EQ(commands[0].as<engine::renderer::BindIndexBufferCommand>().buffer, buffer->getBufferName());
    EXPECT_EQ(commands[1].as<engine::renderer::BindVertexBufferCommand>().buffer, buffer->getBufferName());
    const auto arrays = commands[2].as<engine::renderer::DrawArraysCommand>();
    EXPECT_EQ(arrays.primitive, 4U);
    EXPECT_EQ(arrays.first, 2);
    EXPECT_EQ(arrays.count, 9);
    const auto elements = commands[3].as<engine::renderer::DrawElementsCommand>();
    EXPECT_EQ(elements.count, 36U);
    EXPECT_EQ(elements.offset, 12U);
    // The primitive, 5, sits in the low four bits and the fourth argument, 2, in the next four: 2
    // * 16 + 5 = 0x25.
    EXPECT_EQ(elements.packed, 0x25);
}

TEST_F(MeshBuffers, EachRequestIsANewBufferAndALostContextGivesItANewName) {
    const auto first = make();
    const auto second = make();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_NE(first->getBufferName(), 0U);
    EXPECT_NE(first->getBufferName(), second->getBufferName());
    // Gives the buffer a store, so that the loss shows in its capacity. It also makes the first
    // bind, before which GL does not count a generated name as a buffer.
    first->upload(nullptr, 32, HardwareMeshBuffer::Usage_Static, HardwareMeshBuffer::Kind_Vertex, 0, false,
                  false);
    const std::uint32_t name = first->getBufferName();

    auto& loader = engine::OpenGLHardwareMeshBufferLoader::instance();
    engine::Resources& resources = engine::Resources::instance();
    const engine::ResourceFetchFunction fetch;
    loader.suspend(resources, fetch, first);
    loader.resume(resources, fetch, first);
    EXPECT_EQ(first->getBufferName(), name);  // without the device's word nothing happens
    EXPECT_EQ(first->getCapacity(), 32U);

    const kr::test::ScopedDeviceSetting nukes("platform.suspend.nukes_opengl_context", true);
    // With the setting on, suspend deletes the GL name itself; the context still exists here, so
    // glIsBuffer can confirm it.
    loader.suspend(resources, fetch, first);
    EXPECT_EQ(first->getBufferName(), 0U);
    EXPECT_EQ(first->getCapacity(), 0U);
    EXPECT_EQ(glIsBuffer(name), GL_FALSE);
    first->upload(nullptr, 32, HardwareMeshBuffer::Usage_Static, HardwareMeshBuffer::Kind_Vertex, 0, false,
                  false);
    EXPECT_EQ(first->getCapacity(), 0U);  // nothing to write into until it resumes
    loader.resume(resources, fetch, first);
    // Resume brings a name but no contents: the capacity stays 0 until someone uploads again. The
    // new name is not compared with the old one, since GL may hand out a deleted name again.
    EXPECT_NE(first->getBufferName(), 0U);
    EXPECT_EQ(first->getCapacity(), 0U);
}

TEST_F(MeshBuffers, ADestroyedBufferIsDeletedWhenTheTaskQueueRuns) {
    auto buffer = make();
    ASSERT_NE(buffer, nullptr);
    // The upload binds the name, without which glIsBuffer would be false from the start.
    buffer->upload(nullptr, 16, HardwareMeshBuffer::Usage_Static, HardwareMeshBuffer::Kind_Vertex, 0, false,
                   false);
    const std::uint32_t name = buffer->getBufferName();
    // Dropping the last reference does not delete the name yet; that waits for the flush. The name
    // was copied beforehand because the object is gone after this.
    buffer.reset();
    EXPECT_EQ(glIsBuffer(name), GL_TRUE);
    engine::Resources::instance().flush();
    EXPECT_EQ(glIsBuffer(name), GL_FALSE);
}

}  // namespace
