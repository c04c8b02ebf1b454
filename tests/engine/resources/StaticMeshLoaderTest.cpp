/*
 * Checks how mesh resources are loaded, drawn and refilled, by looking at the bytes and calls that
 * reach recording buffers in place of a real graphics device. The file tests write mesh bytes into
 * a temporary folder mounted as a database, ask the shared resource manager for the matching URI,
 * and cast the result to the concrete mesh type. Refusals are judged by a null result together
 * with the captured log output. The last test takes file, builtin, manual and dynamic meshes
 * through suspend and resume, where the order of steps decides what each mesh can recover.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/ManualStaticMeshResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/StaticMeshLoader.h"
#include "engine/resources/StaticMeshResource.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/Protoc.h"
#include "tests/support/RecordingMeshBuffer.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"

namespace {

using engine::ManualStaticMeshResource;
using engine::MeshResource;
using engine::Resources;
using engine::StaticMeshResource;
using engine::URI;
using kr::test::RecordingMeshBuffer;

// All three corners share one texture coordinate and one normal, so only the positions differ
// between the resulting vertices. OBJ indices count from 1, so corner 1/1/1 becomes vertex 0.
constexpr const char* kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 2 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n";
// Covers what the triangle leaves out: CRLF line ends, comment, object, smoothing and material
// lines, and a face with four corners. The material file it names is never written, so the mesh
// has to load without it.
constexpr const char* kQuadObj =
    "# Blender 3.4.1\r\nmtllib quad.mtl\r\no Quad\r\nv -1 -1 0\r\nv 1 -1 0\r\nv 1 1 0\r\nv -1 1 0\r\n"
    "vn -0.0000 -0.0000 1.0000\r\nvt 0 0\r\nvt 1 0\r\nvt 1 1\r\nvt 0 1\r\ns 0\r\nusemtl Material\r\n"
    "f 1/1/1 2/2/1 3/3/1 4/4/1\r\n";

// A folder of mesh files mounted as the database "meshes".
class MeshFiles : public ::testing::Test {
protected:
    // Runs once before the first test of this fixture, so all its tests share one folder and one
    // mount. The directory must exist before it is mounted, because the mount takes its path.
    static void SetUpTestSuite() {
        s_dir = new kr::test::TempDir();
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("meshes", s_dir->path()));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // Returns the URI to pass to load(). Use a new name for each mesh: a URI that was loaded
    // before can give back the earlier mesh instead of reading the new bytes.
    static std::string write(const std::string& name, const std::string& bytes) {
        s_dir->write(name, bytes);
        return "meshes://" + name;
    }
    // The result is discarded, so removing an absent file does not fail the test. The std:: is
    // needed because this member hides the library function of the same name.
    static void remove(const std::string& name) { (void)std::remove(s_dir->file(name).c_str()); }

    // Goes through the shared resource manager, as engine code would, and not straight to the
    // loader. A file that is refused or absent comes back as null.
    static std::shared_ptr<MeshResource> load(const std::string& uri) {
        return Resources::instance().get<MeshResource>(URI(uri));
    }

    // A pointer, so that the directory is created in SetUpTestSuite and not during static
    // initialisation.
    static kr::test::TempDir* s_dir;
};

kr::test::TempDir* MeshFiles::s_dir = nullptr;

// Gives access to what was uploaded and called on a mesh's buffer. The buffer must be a
// RecordingMeshBuffer; another type is reported as a test failure.
RecordingMeshBuffer& recorded(engine::HardwareMeshBuffer* buffer) {
    auto* const recording = RecordingMeshBuffer::fast_cast(buffer);
    EXPECT_NE(recording, nullptr);
    return *recording;
}

TEST_F(MeshFiles, AnObjFileBecomesAStaticMeshInItsBuffers) {
    const std::string uri = write("triangle.obj", kTriangleObj);
    const auto mesh = engine::casting::fast_cast<StaticMeshResource>(load(uri));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getURI(), URI(uri));
    EXPECT_EQ(mesh->getSourceUri(), URI(uri));
    EXPECT_EQ(mesh->getTriangleCount(), 1U);
    EXPECT_EQ(mesh->getIndexCount(), 3U);
    // The index type equals the bytes per index here: 2 for 16-bit, so 3 indices take 6 bytes. The
    // 8-bit mesh further down reports 1.
    EXPECT_EQ(mesh->getIndexType(), 2U);
    EXPECT_EQ(mesh->getIndexDataSize(), 6U);
    // Three vertices of 8 floats each: 3 * 8 * 4 = 96 bytes, which also gives the stride of 32
    // seen when binding.
    EXPECT_EQ(mesh->getVertexDataSize(), 96U);
    EXPECT_EQ(mesh->getVertexDescriptionHash(), mesh->getVertexDescription().hash());
    // Computed from the positions, since OBJ text carries no bounds: the largest x is 1, the
    // largest y is 2, and z stays 0.
    EXPECT_EQ(mesh->getBounds(), engine::BoundingBox({0, 0, 0}, {1, 2, 0}));

    RecordingMeshBuffer& vertices = recorded(mesh->getVertexBuffer());
    RecordingMeshBuffer& indices = recorded(mesh->getIndexBuffer());
    // Vertices are interleaved as position, normal, texture coordinate. The second one reads 1 0
    // 0, then 0 0 1, then 0 0.
    EXPECT_EQ(vertices.storeAs<float>(),
              (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(indices.storeAs<std::uint16_t>(), (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(vertices.lastKind(), engine::HardwareMeshBuffer::Kind_Vertex);
    EXPECT_EQ(indices.lastKind(), engine::HardwareMeshBuffer::Kind_Index);
    EXPECT_EQ(vertices.lastUsage(), engine::HardwareMeshBuffer::Usage_Static);

    mesh->bind(kr::test::unusedBatch());
    mesh->draw(kr::test::unusedBatch());
    // Each buffer keeps its own call list. Binding shows up in both, while the draw goes through
    // the index buffer alone, carrying the index count 3 and index type 2.
    EXPECT_EQ(indices.calls(), (std::vector<std::string>{"bindIndex", "drawIndexed 5 3 2 0"}));
    EXPECT_EQ(vertices.calls(), (std::vector<std::string>{"bindVertex stride=32"}));

    // Filed under its URI: asked again, the same mesh.
    EXPECT_EQ(load(uri), mesh);
}

TEST_F(MeshFiles, ABlenderExportWithCarriageReturnsAndAQuadLoads) {
    const auto mesh = engine::casting::fast_cast<StaticMeshResource>(load(write("quad.obj", kQuadObj)));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getTriangleCount(), 2U);
    // The four-cornered face is split as a fan around its first corner, giving 0 1 2 and 0 2 3, so
    // both triangles keep the winding of the face.
    EXPECT_EQ(recorded(mesh->getIndexBuffer()).storeAs<std::uint16_t>(),
              (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh->getBounds(), engine::BoundingBox({-1, -1, 0}, {1, 1, 0}));
}

TEST_F(MeshFiles, AnIndexedMeshWrittenByProtocLoads) {
    // Two triangles of a square, with 8-bit indices.
    const std::string text =
        "vertex_description: \"vertex<f32,2>\" "
        "vertex_data: \"\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\200?\\000\\000\\000\\000"
        "\\000\\000\\200?\\000\\000\\200?\\000\\000\\000\\000\\000\\000\\200?\" "
        "index_data: \"\\000\\001\\002\\000\\002\\003\" index_count: 6 "
        "bounds_min { x: 0 y: 0 z: 0 } bounds_max { x: 1 y: 1 z: 0 }";
    // The doubled backslashes above leave the octal escapes in the text, for protoc to turn into
    // bytes.
    const std::string uri =
        write("square.imesh", kr::test::protocEncode("engine.serialization.protobuf.IndexedMesh", text));
    const auto mesh = engine::casting::fast_cast<StaticMeshResource>(load(uri));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getVertexDescription().getStride(), 8U);
    // The message has no field for index width; it follows from the sizes, 6 bytes for 6 indices
    // being 1 byte each.
    EXPECT_EQ(mesh->getIndexType(), 1U);
    EXPECT_EQ(mesh->getTriangleCount(), 2U);
    EXPECT_EQ(recorded(mesh->getVertexBuffer()).storeAs<float>(),
              (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    // The vertices have only x and y, so the z range comes from the bounds stored in the message.
    EXPECT_EQ(mesh->getBounds(), engine::BoundingBox({0, 0, 0}, {1, 1, 0}));
    mesh->draw(kr::test::unusedBatch());
    EXPECT_EQ(recorded(mesh->getIndexBuffer()).calls(), (std::vector<std::string>{"drawIndexed 5 6 1 0"}));
}

TEST_F(MeshFiles, RefusedFilesLoadNothingAndSayWhy) {
    struct Case {
        std::string name;
        std::string bytes;
        const char* reason;  // empty: silent
    };
    const std::string imesh = "engine.serialization.protobuf.IndexedMesh";
    // The .imesh cases use 24 bytes of vertex data, which at 12 bytes per vertex makes 2 vertices,
    // so index 2 is the first one out of range. In wide.imesh, 4 bytes for a single index make it
    // 32-bit. In outside.obj the third corner names position 2 when only one exists.
    const Case cases[] = {
        {"outside.obj", "v 0 0 0\nf 1 1 2\n", "a face refers to position 2"},
        {"wide.imesh",
         kr::test::protocEncode(imesh, "vertex_description: \"vertex<f32,3>\" vertex_data: \"" +
                                           std::string(24, 'a') +
                                           "\" index_data: \"\\000\\000\\000\\000\" index_count: 1"),
         "not 8- or 16-bit"},
        {"past.imesh",
         kr::test::protocEncode(imesh, "vertex_description: \"vertex<f32,3>\" vertex_data: \"" +
                                           std::string(24, 'a') + "\" index_data: \"\\002\" index_count: 1"),
         "index 0 is 2, past the 2 vertices"},
        {"empty.obj", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case and before the load, so the count below covers the messages
        // of this file alone.
        dbg::PrintCapture capture;
        EXPECT_EQ(load(write(c.name, c.bytes)), nullptr);
        const std::string prefix =
            "StaticMeshLoader::load - WARNING - 'meshes://" + c.name + "' is refused: ";
        const std::vector<std::string> messages = capture.messages();
        if (*c.reason != '\0') {
            // An assertion that stops the test, because messages[0] is read next.
            ASSERT_EQ(messages.size(), 1U);
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix.
            EXPECT_EQ(messages[0].rfind(prefix, 0), 0U) << messages[0];
            EXPECT_NE(messages[0].find(c.reason), std::string::npos) << messages[0];
        } else {
            EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
        }
    }
    EXPECT_EQ(load("meshes://missing.obj"), nullptr);
    // The same bytes load under an .obj name, so it is the file name that decides here.
    EXPECT_EQ(load(write("mesh.txt", kTriangleObj)), nullptr);
}

TEST(StaticMeshLoader, TheBuiltinMeshesHaveTheirShapes) {
    const auto sprite = engine::casting::fast_cast<StaticMeshResource>(
        Resources::instance().get<MeshResource>(URI("builtin://sprite")));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getTriangleCount(), 2U);
    EXPECT_EQ(sprite->getIndexCount(), 6U);
    EXPECT_EQ(sprite->getIndexDataSize(), 12U);
    EXPECT_EQ(sprite->getVertexDataSize(), 128U);
    EXPECT_EQ(sprite->getBounds(), engine::BoundingBox({-0.5F, -0.5F, -0.00001F}, {0.5F, 0.5F, 0.00001F}));
    EXPECT_EQ(recorded(sprite->getIndexBuffer()).storeAs<std::uint16_t>(),
              (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
    // Float 6 of the fourth vertex, at index 30, is the first texture coordinate in the 8-float
    // layout.
    EXPECT_EQ(recorded(sprite->getVertexBuffer()).storeAs<float>()[8 * 3 + 6], 1.0F);

    const auto sky = engine::casting::fast_cast<ManualStaticMeshResource>(
        Resources::instance().get<MeshResource>(URI("builtin://skyplane_mesh")));
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(sky->hasData());
    EXPECT_EQ(sky->getVertexDescription(), engine::VertexDescription::predefinedVertexTexCoords());
    EXPECT_EQ(recorded(sky->getVertexBuffer()).store().size(), 80U);
    EXPECT_FALSE(sky->getBounds().has_value());

    const auto cube = engine::casting::fast_cast<ManualStaticMeshResource>(
        Resources::instance().get<MeshResource>(MeshResource::builtinCube()));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->getIndexCount(), 36U);
    // Four vertices for each of six faces, 32 bytes each; 36 indices are two triangles per face.
    EXPECT_EQ(recorded(cube->getVertexBuffer()).store().size(), 24U * 32U);
    EXPECT_EQ(cube->getBounds(), engine::BoundingBox({-0.5F, -0.5F, -0.5F}, {0.5F, 0.5F, 0.5F}));
    EXPECT_EQ(Resources::instance().get<MeshResource>(MeshResource::builtinCube()), cube);

    const auto first =
        Resources::instance().get<ManualStaticMeshResource>(ManualStaticMeshResource::builtinURI());
    const auto second =
        Resources::instance().get<ManualStaticMeshResource>(ManualStaticMeshResource::builtinURI());
    ASSERT_NE(first, nullptr);
    // Unlike the cube, which is shared between requests, this URI gives a new empty mesh each
    // time, so callers can fill theirs without affecting one another.
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->hasData());
    EXPECT_EQ(Resources::instance().get<MeshResource>(URI("builtin://no_such_mesh")), nullptr);
}

// A lost graphics context: every mesh receives its data again, into the buffers it has.
TEST_F(MeshFiles, AfterAContextLossEveryMeshIsFilledAgain) {
    const std::string uri = write("again.obj", kTriangleObj);
    const auto fromFile = engine::casting::fast_cast<StaticMeshResource>(load(uri));
    const auto vanishing =
        engine::casting::fast_cast<StaticMeshResource>(load(write("vanishing.obj", kQuadObj)));
    const auto cube = engine::casting::fast_cast<ManualStaticMeshResource>(
        Resources::instance().get<MeshResource>(MeshResource::builtinCube()));
    const auto manual =
        Resources::instance().get<ManualStaticMeshResource>(ManualStaticMeshResource::builtinURI());
    const auto dynamic =
        Resources::instance().get<engine::DynamicMeshResource>(engine::DynamicMeshResource::builtinURI());
    ASSERT_TRUE(fromFile && vanishing && cube && manual && dynamic);
    const float vertex[3] = {1, 2, 3};
    const std::uint16_t index[3] = {0, 0, 0};
    // One 12-byte vertex and three 16-bit indices that all point to it. No resume callback is set,
    // which matters after the context loss below.
    manual->setData(MeshResource::PointList, engine::VertexDescription::predefinedVertex(), vertex,
                    sizeof vertex, index, sizeof index, 3, 2);
    dynamic->reset(engine::VertexDescription::predefinedVertex(), MeshResource::PointList, 4);
    dynamic->addVertex(engine::DynamicMeshVertex({4, 5, 6}));
    dynamic->flush();

    // Without the device's word nothing happens.
    Resources::instance().suspend();
    Resources::instance().resume();
    EXPECT_TRUE(manual->hasData());
    // Taken after the first suspend and resume, as the baseline for counting the refill.
    const int uploads = recorded(fromFile->getVertexBuffer()).uploads();
    EXPECT_EQ(recorded(dynamic->getVertexBuffer()).uploads(), 1);

    // Set only now, so that the cycle above ran without it.
    const kr::test::ScopedDeviceSetting nukes("platform.suspend.nukes_opengl_context", true);
    Resources::instance().suspend();
    EXPECT_FALSE(cube->hasData());
    EXPECT_FALSE(manual->hasData());
    // Deleted between suspend and resume: the mesh was loaded normally, but its source is gone
    // when the refill looks for it.
    remove("vanishing.obj");
    // Must exist before resume(), which is where the error about the manual mesh is printed.
    dbg::PrintCapture capture;
    Resources::instance().resume();

    EXPECT_EQ(recorded(fromFile->getVertexBuffer()).uploads(), uploads + 1);
    EXPECT_EQ(fromFile->getIndexCount(), 3U);
    EXPECT_EQ(vanishing->getTriangleCount(), 2U);  // kept, though no data came
    EXPECT_TRUE(cube->hasData());
    EXPECT_EQ(cube->getIndexCount(), 36U);
    // With no callback there is nothing to rebuild the data from, so the mesh stays empty and the
    // error below is logged.
    EXPECT_FALSE(manual->hasData());
    EXPECT_TRUE(
        capture.contains("StaticMeshLoader::resume - ERROR - ManualStaticMeshResource does not have a resume "
                         "callback to regenerate "
                         "data"));
    EXPECT_EQ(recorded(dynamic->getVertexBuffer()).uploads(), 2);
    // Nobody added the vertex again, so the second upload comes from what the dynamic mesh itself
    // kept.
    EXPECT_EQ(recorded(dynamic->getVertexBuffer()).storeAs<float>(), (std::vector<float>{4, 5, 6}));
}

}  // namespace
