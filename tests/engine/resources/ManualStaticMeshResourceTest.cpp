/*
 * Drives ManualStaticMeshResource::setData through a first upload, a refused second one, a new one
 * after forgetData, and data that cannot be drawn. The buffers the mesh obtains are
 * RecordingMeshBuffer objects, which keep the stored bytes and a list of calls, so the tests can
 * see what would reach the renderer. Refusals are told apart by the messages that PrintCapture
 * collects while it is in scope.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/ManualStaticMeshResource.h"
#include "engine/resources/Resources.h"
#include "tests/support/RecordingMeshBuffer.h"

namespace {

using engine::ManualStaticMeshResource;
using engine::MeshResource;
using engine::VertexDescription;
using kr::test::RecordingMeshBuffer;

// Three vertices of three floats, 36 bytes with a stride of 12, and below them three indices of 2
// bytes, 6 bytes in all. The cases further down count with these sizes.
const float kVertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const std::uint16_t kIndices[] = {0, 1, 2};

// The tests rely on a mesh without data from each call, although the URI is the same every time. A
// shared one would refuse the data of the next test.
std::shared_ptr<ManualStaticMeshResource> newMesh() {
    return engine::Resources::instance().get<ManualStaticMeshResource>(
        ManualStaticMeshResource::builtinURI());
}

TEST(ManualStaticMeshResource, DataIsHandedOverOnceAndDrawnWithItsPrimitive) {
    const auto mesh = newMesh();
    ASSERT_NE(mesh, nullptr);
    engine::renderer::RenderBatch& batch = kr::test::unusedBatch();
    // Binding and drawing are allowed before there is data, and do not create buffers either.
    mesh->bind(batch);
    mesh->draw(batch);
    EXPECT_EQ(mesh->getVertexBuffer(), nullptr);  // no data, no buffers yet

    // The last two arguments are the number of indices and the bytes per index. Sizes of the
    // arrays are given in bytes, not in elements.
    mesh->setData(MeshResource::LineLoop, VertexDescription::predefinedVertex(), kVertices, sizeof kVertices,
                  kIndices, sizeof kIndices, 3, 2);
    ASSERT_TRUE(mesh->hasData());
    auto* const vertices = RecordingMeshBuffer::fast_cast(mesh->getVertexBuffer());
    auto* const indices = RecordingMeshBuffer::fast_cast(mesh->getIndexBuffer());
    ASSERT_TRUE(vertices != nullptr && indices != nullptr);
    EXPECT_EQ(vertices->storeAs<float>(), std::vector<float>(std::begin(kVertices), std::end(kVertices)));
    EXPECT_EQ(indices->storeAs<std::uint16_t>(),
              std::vector<std::uint16_t>(std::begin(kIndices), std::end(kIndices)));
    // The vertex buffer and the index buffer are the two dependencies.
    EXPECT_EQ(mesh->getDependencyCount(), 2U);
    mesh->bind(batch);
    mesh->draw(batch);
    // The index buffer must be bound before the indexed draw, and the 3 and 2 are the count and
    // index size given to setData.
    EXPECT_EQ(indices->calls(), (std::vector<std::string>{"bindIndex", "drawIndexed 1 3 2 0"}));
    EXPECT_EQ(vertices->calls(), (std::vector<std::string>{"bindVertex stride=12"}));

    dbg::PrintCapture capture;
    // A single vertex of nines, so that the first stored float shows at once which data the buffer
    // holds.
    const float other[] = {9, 9, 9};
    mesh->setData(MeshResource::PointList, VertexDescription::predefinedVertex(), other, sizeof other,
                  kIndices, sizeof kIndices, 3, 2);
    EXPECT_TRUE(
        capture.contains("ManualStaticMeshResource::setData - ERROR - trying to set data more than once"));
    // The refused call must change nothing: neither the primitive nor the stored bytes take the
    // new values.
    EXPECT_EQ(mesh->getPrimitiveType(), MeshResource::LineLoop);
    EXPECT_EQ(vertices->storeAs<float>()[0], 0.0F);

    // After a context loss the same buffers take the data again.
    mesh->forgetData();
    mesh->setData(MeshResource::PointList, VertexDescription::predefinedVertex(), other, sizeof other,
                  kIndices, sizeof kIndices, 3, 2);
    // The buffers are reused and not added as dependencies again, so pointers taken before the
    // loss stay good and the count remains 2.
    EXPECT_EQ(mesh->getVertexBuffer(), vertices);
    EXPECT_EQ(vertices->storeAs<float>()[0], 9.0F);
    EXPECT_EQ(mesh->getDependencyCount(), 2U);
}

TEST(ManualStaticMeshResource, DataThatCannotBeDrawnIsRefusedOrIgnored) {
    struct Case {
        const char* name;
        VertexDescription description;
        // The two byte sizes and the count vary separately from the arrays, which are the same in
        // every case. indexType is the number of bytes per index.
        std::uint32_t vertexBytes;
        std::uint32_t indexBytes;
        std::uint32_t indexCount;
        std::uint32_t indexType;
        const char* message;  // empty: ignored without a word
    };
    // Empty data is looked for before the layout, so the first case stays silent in spite of its
    // bad description. One index of 4 bytes would fit in the 6 bytes, so only its width can refuse
    // it. Four indices of 2 bytes need 8 and do not fit.
    const Case cases[] = {
        {"no indices, even with a bad layout", VertexDescription(), sizeof kVertices, sizeof kIndices, 0, 2,
         ""},
        {"no vertex bytes", VertexDescription::predefinedVertex(), 0, sizeof kIndices, 3, 2, ""},
        {"no stride", VertexDescription(), sizeof kVertices, sizeof kIndices, 3, 2,
         "ManualStaticMeshResource::setData - ERROR - trying to set data with an invalid vertex description"},
        {"no position", VertexDescription::fromString("normal<f32,3>"), sizeof kVertices, sizeof kIndices, 3,
         2,
         "ManualStaticMeshResource::setData - ERROR - trying to set data with an invalid vertex description"},
        {"32-bit indices", VertexDescription::predefinedVertex(), sizeof kVertices, sizeof kIndices, 1, 4,
         "ManualStaticMeshResource::setData - ERROR - indices of 4 bytes cannot be drawn, only of 1 or 2"},
        {"more indices than bytes", VertexDescription::predefinedVertex(), sizeof kVertices, sizeof kIndices,
         4, 2, "ManualStaticMeshResource::setData - ERROR - 4 indices of 2 bytes do not fit in 6 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mesh = newMesh();
        ASSERT_NE(mesh, nullptr);
        // Starts after the mesh is made, so that only messages from setData are collected.
        dbg::PrintCapture capture;
        mesh->setData(MeshResource::TriangleList, c.description, kVertices, c.vertexBytes, kIndices,
                      c.indexBytes, c.indexCount, c.indexType);
        EXPECT_FALSE(mesh->hasData());
        EXPECT_EQ(mesh->getVertexBuffer(), nullptr);
        // An ignored call must print nothing at all, not merely lack an error.
        if (*c.message == '\0') {
            EXPECT_TRUE(capture.messages().empty());
        } else {
            EXPECT_TRUE(capture.contains(c.message)) << testing::PrintToString(capture.messages());
        }
    }
}

TEST(ManualStaticMeshResource, BoundsAreEmptyUnlessItsMakerSetsThem) {
    const auto mesh = newMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(mesh->getBounds().has_value());
    // No data has been set here: bounds are the caller's to give and do not wait for, or follow
    // from, the vertices.
    mesh->setBounds(engine::BoundingBox({-1, -1, -1}, {1, 1, 1}));
    EXPECT_EQ(mesh->getBounds(), engine::BoundingBox({-1, -1, -1}, {1, 1, 1}));
}

}  // namespace
