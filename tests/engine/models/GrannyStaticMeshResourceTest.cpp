/*
 * Checks the single static mesh that a file builds from all meshes of one of its models. The tests
 * place two small meshes at known coordinates, parse them into a GrannyFileResource and compare
 * the merged buffers, box and draw calls with values worked out by hand. The file hands out the
 * same mesh while someone holds it and builds a new one after the last holder lets go. Once the
 * mesh data has been released, such a rebuild depends on the file's source still being readable.
 */
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyMeshBuilder.h"
#include "engine/models/GrannyStaticMeshResource.h"
#include "os/model/File.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/ModelFiles.h"
#include "tests/support/RecordingMeshBuffer.h"
#include "tests/support/TempDir.h"

namespace {

namespace pb = kr::test::modelpb;
using engine::GrannyFileResource;
using engine::GrannyStaticMeshResource;
using engine::URI;

// Sets the mesh's positions (three a vertex) and texture coordinates (two a vertex).
void place(pb::Mesh* mesh, const std::vector<float>& positions, const std::vector<float>& uvs) {
    // addModelMesh has already filled in generated positions, and appending to those would leave
    // the wanted ones unused behind them.
    mesh->clear_positions();
    for (const float p : positions) {
        mesh->add_positions(p);
    }
    for (const float t : uvs) {
        mesh->add_uv0(t);
    }
}

// Two meshes of three vertices whose boxes are (0,0,0)-(1,1,1) and (-1,2,0)-(0,3,1).
pb::ModelFile boxes() {
    // Two bones are needed because "far" is bound to both, which makes it the deformable mesh of
    // the pair; "near" hangs on Root alone.
    pb::ModelFile message = kr::test::chainModelFile({"Root", "Arm"});
    place(kr::test::addModelMesh(message, "near", 3, {"Root"}), {0, 0, 0, 1, 0.5F, 1, 0.5F, 1, 0.5F},
          {0, 0, 1, 0, 0, 1});
    place(kr::test::addModelMesh(message, "far", 3, {"Root", "Arm"}), {-1, 2, 0, 0, 3, 1, -0.5F, 2.5F, 0.5F},
          {0.25F, 0.5F, 0.75F, 0.5F, 0.5F, 1});
    return message;
}

std::shared_ptr<GrannyFileResource> fileOf(const pb::ModelFile& message,
                                           const kr::test::TempDir* dir = nullptr) {
    const std::string bytes = kr::test::encodeModelFile(message);
    auto file =
        std::make_shared<GrannyFileResource>(os::model::File::read(bytes.data(), bytes.size()), nullptr);
    // With a folder given, the same bytes are also written to disk and mounted, so the file can be
    // read again later. Without one it has no source to return to.
    if (dir != nullptr) {
        dir->write("boxes.gr2", bytes);
        EXPECT_TRUE(kr::test::FolderArchonDb::mountFolder("staticmesh", dir->path()));
        file->setSourceUri(URI("staticmesh", "boxes.gr2"));
        file->setResourceUri(URI("staticmesh", "boxes.gr2"));
    }
    EXPECT_TRUE(file->buildMetadata());
    return file;
}

// Every mesh of the model, rigid or not, in the static layout one after the other; the box is the union
// of theirs; binding puts the index buffer first, and the draw takes every index.
TEST(GrannyStaticMeshResourceTest, HoldsEveryMeshOfTheModelInTheStaticLayout) {
    const auto file = fileOf(boxes());
    const auto resource = file->getStaticMeshResource(*file->getModels().at(0));
    const auto* mesh = GrannyStaticMeshResource::fast_cast(resource.get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getFile(), file.get());
    EXPECT_TRUE(resource->hasDependency(file));
    EXPECT_EQ(mesh->getModel(), file->getModels()[0].get());
    EXPECT_EQ(resource->getVertexDescription(), engine::GrannyMeshBuilder::staticLayout());
    // The union takes the lower minimum and the higher maximum per axis: x from -1 (far) to 1
    // (near), y from 0 (near) to 3 (far), z from 0 to 1 in both.
    EXPECT_EQ(resource->getBounds(), (engine::BoundingBox({-1, 0, 0}, {1, 3, 1})));
    const auto* vertices = kr::test::RecordingMeshBuffer::fast_cast(mesh->getBuffers().vertices);
    const auto* indices = kr::test::RecordingMeshBuffer::fast_cast(mesh->getBuffers().indices);
    ASSERT_TRUE(vertices && indices);
    // Each vertex is x, y, z, u, v. The first row is "near" and the second "far", whose positions
    // are stored as given, without a bone transform.
    EXPECT_EQ(
        vertices->storeAs<float>(),
        (std::vector<float>{0,  0, 0, 0,     0,    1, 0.5F, 1, 1,     0,    0.5F,  1,    0.5F, 0,    1,  //
                            -1, 2, 0, 0.25F, 0.5F, 0, 3,    1, 0.75F, 0.5F, -0.5F, 2.5F, 0.5F, 0.5F, 1}));
    // The indices of "far" are 0 to 2 in its own mesh and are raised by the three vertices of
    // "near".
    EXPECT_EQ(indices->storeAs<std::uint16_t>(), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mesh->getIndexCount(), 6U);

    auto* recordingVertices = kr::test::RecordingMeshBuffer::fast_cast(mesh->getBuffers().vertices);
    auto* recordingIndices = kr::test::RecordingMeshBuffer::fast_cast(mesh->getBuffers().indices);
    // Clears both recordings so that the lists below hold just the calls of this bind and draw: 6
    // indices of 2 bytes from offset 0, and vertices of five floats, 20 bytes.
    recordingVertices->clearCalls();
    recordingIndices->clearCalls();
    resource->bind(kr::test::unusedBatch());
    resource->draw(kr::test::unusedBatch());
    EXPECT_EQ(recordingIndices->calls(), (std::vector<std::string>{"bindIndex", "drawIndexed 5 6 2 0"}));
    EXPECT_EQ(recordingVertices->calls(), (std::vector<std::string>{"bindVertex stride=20"}));
}

// One living static mesh per model; none for a model without meshes or of another file.
TEST(GrannyStaticMeshResourceTest, TheFileKeepsOneLivingStaticMeshPerModel) {
    const auto file = fileOf(boxes());
    auto first = file->getStaticMeshResource(*file->getModels().at(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(file->getStaticMeshResource(*file->getModels().at(0)), first);
    // Kept because a new mesh could be allocated at the old address. A larger id proves that a new
    // object was made, where a pointer comparison could mislead.
    const std::int32_t id = first->getId();
    first.reset();
    const auto again = file->getStaticMeshResource(*file->getModels().at(0));
    ASSERT_NE(again, nullptr);
    EXPECT_GT(again->getId(), id);

    // This model has a bone but no mesh. The file is then also asked for a model owned by the
    // other file, which it refuses with null.
    const auto empty = fileOf(kr::test::chainModelFile({"Root"}));
    EXPECT_EQ(empty->getStaticMeshResource(*empty->getModels().at(0)), nullptr);
    EXPECT_EQ(empty->getStaticMeshResource(*file->getModels().at(0)), nullptr);
}

// Once the file's mesh data is gone, a new static mesh is built from the file read again, and is the
// same; without a file to read again there is none.
TEST(GrannyStaticMeshResourceTest, AfterTheMeshDataIsGoneTheFileIsReadAgain) {
    const kr::test::TempDir dir;
    const auto file = fileOf(boxes(), &dir);
    auto first = file->getStaticMeshResource(*file->getModels().at(0));
    ASSERT_NE(first, nullptr);
    const auto* firstMesh = GrannyStaticMeshResource::fast_cast(first.get());
    // The bytes are copied now, because the mesh that owns the buffer is let go before the
    // comparison.
    const std::vector<std::uint8_t> bytes =
        kr::test::RecordingMeshBuffer::fast_cast(firstMesh->getBuffers().vertices)->store();
    // Reports the model's meshes as built. It is the file's only model, so the file then releases
    // its mesh data.
    file->modelMeshesBuilt(*file->getModels().at(0));
    ASSERT_TRUE(file->isMeshDataReleased());
    // While this reference lived, the file would return the same mesh and the reading again would
    // go untested.
    first.reset();
    auto second = file->getStaticMeshResource(*file->getModels().at(0));
    ASSERT_NE(second, nullptr);
    const auto* secondMesh = GrannyStaticMeshResource::fast_cast(second.get());
    EXPECT_EQ(kr::test::RecordingMeshBuffer::fast_cast(secondMesh->getBuffers().vertices)->store(), bytes);
    EXPECT_EQ(second->getBounds(), (engine::BoundingBox({-1, 0, 0}, {1, 3, 1})));

    std::filesystem::remove(dir.file("boxes.gr2"));
    // A living mesh needs no source, so the deleted file does not matter yet. After the reset a
    // rebuild is needed, and that fails with null.
    EXPECT_EQ(file->getStaticMeshResource(*file->getModels().at(0)), second) << "the living one";
    second.reset();
    EXPECT_EQ(file->getStaticMeshResource(*file->getModels().at(0)), nullptr);
}

}  // namespace
