/*
 * Checks how DynamicMeshResource packs vertices, uploads them and draws them, using a mesh buffer
 * that records uploads and calls instead of reaching a graphics device. Vertices are appended to a
 * byte array in the layout given to reset, flush copies up to the capacity into the buffer, and
 * bind and draw then work from the flushed count. The state that matters is whether the array has
 * been flushed, because the next append after a flush starts a new batch. Expected layouts are
 * packed separately by Python's struct module, so the packing code is not compared with itself.
 */
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/Resources.h"
#include "tests/support/Python.h"
#include "tests/support/RecordingMeshBuffer.h"

namespace {

using engine::DynamicMeshResource;
using engine::DynamicMeshVertex;
using engine::MeshResource;
using engine::VertexDescription;
using kr::test::RecordingMeshBuffer;

// Lower-case, two digits a byte, to match Python's bytes.hex(): 7 becomes "07". The array has room
// for both digits and the terminating null.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char digits[3];
    for (const std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof(digits), "%02x", b);
        out += digits;
    }
    return out;
}

// Requests the mesh through the resource system as a client would. The check here does not stop
// the test, so callers assert on the result before using it.
std::shared_ptr<DynamicMeshResource> newMesh() {
    auto mesh = engine::Resources::instance().get<DynamicMeshResource>(DynamicMeshResource::builtinURI());
    EXPECT_NE(mesh, nullptr);
    return mesh;
}

// Gives access to what was uploaded and which calls were made. The reference is good only as long
// as the buffer lives, so callers keep the mesh alive beside it.
RecordingMeshBuffer& bufferOf(DynamicMeshResource& mesh) {
    auto* const buffer = RecordingMeshBuffer::fast_cast(mesh.getVertexBuffer());
    EXPECT_NE(buffer, nullptr);
    return *buffer;
}

// The uploaded bytes of the vertices drawn.
std::vector<std::uint8_t> drawn(DynamicMeshResource& mesh) {
    // The store can be smaller than count times stride suggests, and the min keeps the end
    // iterator inside it. One vertex with a stride of 36 takes the first 36 bytes.
    const std::vector<std::uint8_t>& store = bufferOf(mesh).store();
    const std::size_t bytes = mesh.getVertexCount() * mesh.getVertexDescription().getStride();
    return {store.begin(), store.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, store.size()))};
}

// The numbers are exact in binary, so C++ floats and Python's packed floats agree bit for bit. The
// second texture coordinates and the point size are set after construction.
DynamicMeshVertex sample() {
    DynamicMeshVertex v({1.5F, -2.0F, 0.25F}, {0.0F, 0.0F, 1.0F}, {0.5F, 0.25F, 1.0F, 0.75F},
                        {0.125F, 0.875F});
    v.tex_coords2 = {-1.0F, 2.0F};
    v.point_size = 3.5F;
    return v;
}

// Python's struct packs the same vertex independently, little-endian, each element at its offset.
TEST(DynamicMeshResource, VerticesAreLaidOutByTheDescription) {
    struct Case {
        const char* layout;
        const char* python;
    };
    // An x in a format is a zero byte, expected for padding and for bone weights, which the sample
    // does not set. The layout of 16 padding bytes still receives the position in its first 12, so
    // the position is written even where the layout does not name it. With vertex<f32,2> just x
    // and y are stored.
    const Case cases[] = {
        {"vertex<f32,3>|color<f32,4>|tex_coord<f32,2>",
         "struct.pack('<3f4f2f', 1.5, -2.0, 0.25, 0.5, 0.25, 1.0, 0.75, 0.125, 0.875)"},
        {"vertex<f32,3>|normal<f32,3>|color<u8,4>|tex_coord<f32,2>",
         "struct.pack('<3f3f4B2f', 1.5, -2.0, 0.25, 0, 0, 1, int(0.5 * 255), int(0.25 * 255), 255, "
         "int(0.75 * 255), 0.125, 0.875)"},
        {"vertex<f32,3>|tex_coord<f32,2>", "struct.pack('<3f2f', 1.5, -2.0, 0.25, 0.125, 0.875)"},
        {"padding<u8,16>", "struct.pack('<3f4x', 1.5, -2.0, 0.25)"},
        {"vertex<f32,3>|padding<u8,4>|color<u8,4>",
         "struct.pack('<3f4x4B', 1.5, -2.0, 0.25, int(0.5 * 255), int(0.25 * 255), 255, int(0.75 * 255))"},
        {"vertex<f32,3>|tex_coord<f32,2>|tex_coord2<f32,2>|point_size<f32,1>",
         "struct.pack('<3f2f2ff', 1.5, -2.0, 0.25, 0.125, 0.875, -1.0, 2.0, 3.5)"},
        {"vertex<f32,2>|bone_weights<f32,4>", "struct.pack('<2f16x', 1.5, -2.0)"},
    };
    // One script prints a line for each case, which saves starting Python again for every layout.
    // The loop below must read the lines in the same order.
    std::string script = "import struct\n";
    for (const Case& c : cases) {
        script += "print(" + std::string(c.python) + ".hex())\n";
    }
    std::istringstream expected(kr::test::runPython(script));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        const auto mesh = newMesh();
        ASSERT_NE(mesh, nullptr);
        mesh->reset(VertexDescription::fromString(c.layout), MeshResource::TriangleList, 4);
        mesh->addVertex(sample());
        // The same bytes are checked twice: as collected before the flush and as held by the
        // buffer after it.
        EXPECT_EQ(hex(mesh->getVertexData()), line);
        mesh->flush();
        EXPECT_EQ(mesh->getVertexCount(), 1U);
        EXPECT_EQ(hex(drawn(*mesh)), line);
    }
}

TEST(DynamicMeshResource, AColourOfBytesIsEachComponentTimes255Truncated) {
    const auto mesh = newMesh();
    ASSERT_NE(mesh, nullptr);
    mesh->reset(VertexDescription::fromString("vertex<f32,3>|color<u8,4>"), MeshResource::PointList, 1);
    mesh->addVertex(DynamicMeshVertex({}, {}, {1.0F, 0.5F, 0.0F, 1.0F}));
    const std::vector<std::uint8_t> bytes = mesh->getVertexData();
    ASSERT_EQ(bytes.size(), 16U);
    // The colour follows the 12 bytes of position. 0.5 * 255 is 127.5, and the fraction is
    // dropped, giving 127; rounding would give 128.
    EXPECT_EQ(std::vector<int>(bytes.begin() + 12, bytes.end()), (std::vector<int>{255, 127, 0, 255}));
}

TEST(DynamicMeshResource, AnElementBeyondTheStrideIsReportedAndNotWritten) {
    dbg::PrintCapture capture;
    const auto mesh = newMesh();
    ASSERT_NE(mesh, nullptr);
    VertexDescription layout = VertexDescription::fromString("vertex<f32,3>|color<f32,4>");
    // The description came out at 28 bytes, 12 for the position and 16 for the colour. Forcing 12
    // leaves the colour to start exactly where the vertex ends; writing it would run into the next
    // vertex.
    layout.setStride(12);
    mesh->reset(layout, MeshResource::PointList, 1);
    EXPECT_TRUE(
        capture.contains("DynamicMeshResource::reset - WARNING - an element of 16 bytes at byte 12 does not "
                         "fit in a stride of 12 "
                         "bytes and is not written"));
    mesh->addVertex(sample());
    EXPECT_EQ(mesh->getVertexData().size(), 12U);
}

// Follows one mesh through overfilling, repeated flushes, raw appends, clear and reset. The steps
// share its state, so each expectation depends on the ones before.
TEST(DynamicMeshResource, FlushUploadsAtMostTheCapacityAndTheNextAppendStartsAfresh) {
    const auto mesh = newMesh();
    ASSERT_NE(mesh, nullptr);
    RecordingMeshBuffer& buffer = bufferOf(*mesh);
    mesh->reset(VertexDescription::predefinedVertex(), MeshResource::LineList, 32);
    EXPECT_EQ(mesh->getPrimitiveType(), MeshResource::LineList);
    EXPECT_EQ(mesh->getMaxVertices(), 32U);
    // Appending past the capacity of 32 is not refused; the surplus is cut off at flush. Each x is
    // the vertex's index, so float 31 * 3 = 93, the x of the last uploaded vertex, must be 31.
    for (int i = 0; i < 40; ++i) {
        mesh->addVertex(DynamicMeshVertex({static_cast<float>(i), 0, 0}));
    }
    mesh->flush();
    EXPECT_EQ(mesh->getVertexCount(), 32U);
    EXPECT_EQ(buffer.store().size(), 32U * 12U);
    EXPECT_EQ(buffer.lastUsage(), engine::HardwareMeshBuffer::Usage_Dynamic);
    EXPECT_EQ(buffer.lastKind(), engine::HardwareMeshBuffer::Kind_Vertex);
    EXPECT_EQ(buffer.storeAs<float>()[31 * 3], 31.0F);

    // Every flush re-specifies the store, and a flush without appends uploads the same bytes again.
    const int reallocations = buffer.reallocations();
    mesh->flush();
    EXPECT_EQ(buffer.reallocations(), reallocations + 1);
    EXPECT_EQ(mesh->getVertexCount(), 32U);

    // The mesh was just flushed, so this vertex replaces the old ones: 12 bytes remain, not 33
    // vertices' worth.
    mesh->addVertex(DynamicMeshVertex({9, 0, 0}));
    EXPECT_EQ(mesh->getVertexData().size(), 12U);
    mesh->flush();
    EXPECT_EQ(mesh->getVertexCount(), 1U);
    EXPECT_EQ(buffer.storeAs<float>()[0], 9.0F);

    // A null pointer or a size of zero adds nothing. Nor does it count as the first append after a
    // flush, or the vertex already there would be gone.
    mesh->addVertexData(nullptr, 12);
    mesh->addVertexData(buffer.store().data(), 0);
    EXPECT_EQ(mesh->getVertexData().size(), 12U);
    const float raw[6] = {1, 2, 3, 4, 5, 6};
    mesh->addVertexData(raw, sizeof raw);
    EXPECT_EQ(mesh->getVertexData().size(), 24U);  // appended after a flush: emptied first

    mesh->clear();
    mesh->flush();
    EXPECT_EQ(mesh->getVertexCount(), 0U);

    // A pending vertex does not survive reset: the bytes, the flushed mark and the vertex count
    // all start over.
    mesh->addVertex(DynamicMeshVertex());
    mesh->reset(mesh->getVertexDescription(), MeshResource::TriangleList, 6);
    EXPECT_TRUE(mesh->getVertexData().empty());
    EXPECT_FALSE(mesh->isFlushed());
    EXPECT_EQ(mesh->getVertexCount(), 0U);
}

TEST(DynamicMeshResource, ARecordedDrawCoversTheFlushedVerticesOnly) {
    const auto mesh = newMesh();
    ASSERT_NE(mesh, nullptr);
    RecordingMeshBuffer& buffer = bufferOf(*mesh);
    // bind and draw need a batch argument, but the recording buffer logs the calls, and those are
    // what is compared.
    engine::renderer::RenderBatch& batch = kr::test::unusedBatch();
    // Neither binds nor draws before there is a vertex to draw.
    mesh->bind(batch);
    mesh->draw(batch);
    EXPECT_TRUE(buffer.calls().empty());
    for (int i = 0; i < 3; ++i) {
        mesh->addVertex(DynamicMeshVertex());
    }
    mesh->flush();
    mesh->bind(batch);
    mesh->draw(batch);
    // The default layout has a stride of 20, 12 bytes of position and 8 of texture coordinates.
    // The final 3 is the flushed vertex count.
    EXPECT_EQ(buffer.calls(), (std::vector<std::string>{"bindVertex stride=20", "drawArrays 5 0 3"}));
    EXPECT_FALSE(mesh->getBounds().has_value());
}

// Two requests for one URI must not share a mesh, or two users would overwrite each other's
// vertices. The defaults checked below are what a mesh has before any reset.
TEST(DynamicMeshResource, EveryRequestAsItsOwnClassGivesANewMeshAndABaseClassNone) {
    const auto first = newMesh();
    const auto second = newMesh();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->getVertexBuffer(), second->getVertexBuffer());
    EXPECT_EQ(first->getVertexDescription(), VertexDescription::predefinedVertexTexCoords());
    EXPECT_EQ(first->getPrimitiveType(), MeshResource::TriangleList);
    EXPECT_EQ(first->getMaxVertices(), 32U);
    // The same URI asked for as the base class gives null, so callers must name the concrete
    // class.
    EXPECT_EQ(engine::Resources::instance().get<MeshResource>(DynamicMeshResource::builtinURI()), nullptr);
}

}  // namespace
