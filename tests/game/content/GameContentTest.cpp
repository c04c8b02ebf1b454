// The game's packages as the build makes them (bin/game/engine.archondb and assets.archondb), loaded
// through the engine's own loaders and compared with what Python reads from the same files.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <jansson.h>

#include "engine/archon/CocoaDirectoryArchonDb.h"
#include "engine/audio/FmodResource.h"
#include "engine/core/URI.h"
#include "engine/files/Archon.h"
#include "engine/files/File.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/pyro/PyroEmitter.h"
#include "engine/pyro/PyroFileResource.h"
#include "engine/renderer/OpenGLTexture.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/StaticMeshResource.h"
#include "engine/text/TextStyleSharedData.h"
#include "engine/text/TextStyles.h"
#include "engine/text/TextTextureResource.h"
#include "engine/text/TrueTypeFontResource.h"
#include "os/audio/ByteSource.h"
#include "os/audio/Decoder.h"
#include "os/display/HeadlessGLContext.h"
#include "os/display/Pixels.h"
#include "os/model/Animation.h"
#include "os/model/FileInfo.h"
#include "os/model/Matrix.h"
#include "os/model/Mesh.h"
#include "os/model/Model.h"
#include "os/model/Skeleton.h"
#include "os/model/TextTrack.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"
#include "tests/support/RecordingMeshBuffer.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Archon;
using engine::Resources;
using engine::URI;

// The build passes these directories in as macros. The packages directory holds the databases the
// engine mounts, the models directory the glTF sources, and the content directory the strings, the
// styles and the generator script.
const std::string kPackages = KR_GAME_PACKAGES_DIR;
const std::string kModels = KR_GAME_MODELS_DIR;
const std::string kContent = KR_GAME_CONTENT_DIR;

// A JSON value that frees itself.
struct Json {
    // json_loads returns null for malformed text, and with flags of 0 also for a top level that is
    // neither an array nor an object. The parse error is not kept, so tests assert that the value
    // is not null before relying on it.
    explicit Json(const std::string& text) : value(json_loads(text.c_str(), 0, nullptr)) {}
    // The value is one owned reference. A copy would release it a second time, so copying is
    // forbidden and helpers take the raw pointer or a reference instead.
    Json(const Json&) = delete;
    Json& operator=(const Json&) = delete;
    // json_decref ignores null, so a failed parse needs no check here.
    ~Json() { json_decref(value); }
    // Pointers obtained from json_object_get and json_array_get are borrowed from this tree, so
    // they must not be used after the Json that holds it is gone.
    json_t* value;
};

// A missing key or a value that is not a string gives null, which must not reach std::string's
// constructor. It becomes an empty string, so the gap shows up as a failed comparison in the test
// rather than as a crash.
std::string str(const json_t* value) {
    const char* text = json_string_value(value);
    return text != nullptr ? text : "";
}

// Runs the reference script as if from a command line: sys.argv is replaced first, because the
// script runs as __main__ and finds its arguments there. Callers parse the returned text as JSON.
// Both arguments are pasted into single-quoted Python literals, so they must contain no quote or
// backslash.
std::string reference(const std::string& kind, const std::string& path) {
    return kr::test::runPython("import runpy, sys\nsys.argv = ['content_reference.py', '" + kind + "', '" +
                               path + "']\nrunpy.run_path('" + KR_CONTENT_REFERENCE +
                               "', run_name='__main__')\n");
}

// The string is sized to the whole file first and then cut to what was really read, so a short
// read leaves no trailing zeros and a failed one gives an empty string. The size is narrowed to 32
// bits, which limits this to files below 2 GiB.
std::string fileBytes(const std::shared_ptr<engine::File>& file) {
    std::string bytes(static_cast<std::size_t>(file->getSize()), '\0');
    const std::int32_t read = file->read(0, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0U);
    return bytes;
}

// Stored names of the package's files whose name the pattern finds, sorted.
std::vector<std::string> storedNames(const std::string& package, const std::string& pattern) {
    std::vector<std::shared_ptr<engine::File>> files;
    Archon::instance().findURIs(package, pattern, files);
    // The set both sorts the names and drops repeats, so a file that the search reports twice is
    // tested once.
    std::set<std::string> names;
    for (const auto& file : files) {
        names.insert(file->getURI().path());
    }
    return {names.begin(), names.end()};
}

// Turns a stored name into the one textures, meshes and sounds are requested by: "texture/a.png"
// becomes "texture/a". Without a dot, rfind returns npos and the whole name comes back.
std::string withoutExtension(const std::string& name) {
    return name.substr(0, name.rfind('.'));
}

// The texture's storage, read through a framebuffer it is attached to.
os::display::Pixels readTexture(std::uint32_t name, int width, int height) {
    // OpenGL ES 2 has no call that reads a texture back directly, so the texture becomes the
    // colour attachment of a temporary framebuffer and is read from there. If that framebuffer is
    // incomplete, the default Pixels are returned, which is why the caller compares the width
    // before looking at any pixel.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    os::display::Pixels pixels;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        pixels = os::display::readFramebuffer(0, 0, width, height);
    }
    // This goes back to framebuffer 0, not to whatever was bound before the call. Deleting the
    // framebuffer only detaches the texture, which stays with its owner.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

// Both packages mounted once for the program, in English, with a current GL context for the textures.
class GameContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The context has to be current before any texture is loaded. release() hands it to the
        // static pointer, which owns it until TearDownTestSuite deletes it.
        s_context = kr::test::makeCurrentGLContext(64, 64).release();
        // The setting is held for the whole suite, since the picture test expects each texture to
        // have exactly the width and height of its picture, whatever they are.
        s_npot = new kr::test::ScopedDeviceSetting("opengl.textures.non_power_of_two_supported", true);
        Archon::instance().initialize(Archon::Language::English, Archon::Language::English,
                                      Archon::parseRegion("US"), "high-quality");
        // Mounting comes after initialize, which fixes the language, region and configuration of
        // the registry. An ASSERT leaves the function at once, so a failure on the first package
        // means the second is not mounted either.
        for (const char* name : {"engine", "assets"}) {
            const auto database = engine::CocoaDirectoryArchonDb::createIn(kPackages, name);
            ASSERT_TRUE(database) << name;
            ASSERT_TRUE(Archon::instance().mount(database)) << name;
        }
    }
    static void TearDownTestSuite() {
        // Resources go first, while the GL context that their textures were created in still
        // exists. The setting and the context are then deleted in the reverse order of their
        // creation.
        Resources::instance().unload("assets", ".*");
        Resources::instance().unloadUnreferencedResources();
        delete s_npot;
        delete s_context;
    }

    // These are raw static pointers because the suite's setup and teardown are static functions
    // that run outside the lifetime of any single test object.
    static os::display::HeadlessGLContext* s_context;
    static kr::test::ScopedDeviceSetting* s_npot;
};

os::display::HeadlessGLContext* GameContent::s_context = nullptr;
kr::test::ScopedDeviceSetting* GameContent::s_npot = nullptr;

// The names native code asks for by the scheme "?" are there, each loading as its kind.
TEST_F(GameContent, TheAssetsNamedByNativeCodeLoad) {
    // The loops use EXPECT instead of ASSERT, so one name that fails to load does not hide the
    // result for the others.
    for (const char* path : {"mesh/static/pickups/coin", "mesh/static/pickups/shadow_coin"}) {
        EXPECT_TRUE(Resources::instance().get<engine::MeshResource>(URI("?", path))) << path;
    }
    for (const char* path :
         {"texture/pickups/coin", "texture/pickups/double_coin", "texture/pickups/triple_coin",
          "texture/pickups/shadow_coin", "texture/UI/HUD/placeholder_friend"}) {
        EXPECT_TRUE(Resources::instance().get<engine::OpenGLTextureInstance>(URI("?", path))) << path;
    }
    // Effects are requested with their extension, unlike the meshes and textures above.
    for (const char* path : {"mesh/pyro/coin_collect.pyro", "mesh/pyro/shadow_coin_collect.pyro"}) {
        EXPECT_TRUE(Resources::instance().get<engine::pyro::PyroFileResource>(URI("?", path))) << path;
    }
}

// Each character converts with the rig, meshes and animations its glTF describes: bones depth first,
// parents before children, at most 32; meshes of at most four bones, skinned where they span several;
// every animation with its length and its events.
TEST_F(GameContent, TheCharactersLoadWithTheirBonesAnimationsAndEvents) {
    for (const char* character : {"ninja", "enemy"}) {
        SCOPED_TRACE(character);
        // The expectation is read from the glTF source while the engine reads the converted .gr2c
        // file, so a mismatch can come from the conversion as well as from the loader.
        const Json expected(reference("gltf", kModels + "/" + character + ".gltf"));
        ASSERT_NE(expected.value, nullptr);
        const URI uri("assets", std::string("mesh/skeletal/") + character + ".gr2c");
        const auto file = Resources::instance().get<engine::GrannyFileResource>(uri);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->getModels().size(), 1U);
        const engine::GrannyFileResource::ModelWithMetadata& model = *file->getModels()[0];
        EXPECT_EQ(engine::GrannyModel::modelName(model), character);

        const os::model::Skeleton& skeleton = *model.model->skeleton;
        const json_t* bones = json_object_get(expected.value, "bones");
        // The count is asserted because the loop below indexes the skeleton by the reference's
        // length. Bones are compared position by position, so their order matters as much as their
        // names: a parent is stored as an index into this same order.
        ASSERT_EQ(skeleton.boneCount(), static_cast<int>(json_array_size(bones)));
        EXPECT_LE(skeleton.boneCount(), 32);
        for (std::size_t i = 0; i < json_array_size(bones); ++i) {
            const json_t* bone = json_array_get(bones, i);
            EXPECT_EQ(skeleton.bones[i].name, str(json_object_get(bone, "name")));
            EXPECT_EQ(skeleton.bones[i].parent, json_integer_value(json_object_get(bone, "parent")))
                << skeleton.bones[i].name;
            // The meshes are bound in the rest pose: each bone's inverse bind matrix undoes its rest
            // world matrix.
            const json_t* world = json_object_get(bone, "world");
            ASSERT_EQ(json_array_size(world), 16U);
            os::model::Matrix4x4 rest{};
            for (std::size_t e = 0; e < 16; ++e) {
                rest[e] = static_cast<float>(json_number_value(json_array_get(world, e)));
            }
            // For example, a bone resting 2 units along x needs an inverse that moves by -2, and
            // the product is then the identity. The tolerance used below absorbs float rounding in
            // the multiplication.
            const os::model::Matrix4x4 product = os::model::multiply(rest, skeleton.bones[i].inverse_world);
            const os::model::Matrix4x4 identity = os::model::identityMatrix();
            for (std::size_t e = 0; e < 16; ++e) {
                EXPECT_NEAR(product[e], identity[e], 1e-5) << skeleton.bones[i].name << " element " << e;
            }
        }

        const json_t* meshes = json_object_get(expected.value, "meshes");
        ASSERT_EQ(model.meshes.size(), json_array_size(meshes));
        for (std::size_t i = 0; i < model.meshes.size(); ++i) {
            const engine::GrannyModel::MeshEntry& entry = model.meshes[i];
            const json_t* joints = json_object_get(json_array_get(meshes, i), "joints");
            // Both sides become sets of bone names, so the order in which a mesh lists its joints
            // does not matter, nor does the difference between joint numbers and bone indices.
            std::set<std::string> want;
            for (std::size_t j = 0; j < json_array_size(joints); ++j) {
                want.insert(str(json_array_get(joints, j)));
            }
            std::set<std::string> bound;
            for (std::size_t b = 0; b < 4; ++b) {
                // Unused slots hold kNoBone, which is no valid index, so it must be tested before
                // the skeleton is looked up.
                if (entry.boneIndices[b] != engine::GrannyModel::kNoBone) {
                    bound.insert(skeleton.bones[entry.boneIndices[b]].name);
                }
            }
            EXPECT_EQ(bound, want) << "mesh " << i;
            // A mesh bound to a single bone moves rigidly and must not carry the Deformable flag,
            // while one with two or more joints must. With the joints {"a"} the right side is
            // false, and with {"a", "b"} it is true.
            EXPECT_EQ((entry.flags & engine::GrannyModel::Deformable) != 0, want.size() > 1) << "mesh " << i;
            EXPECT_EQ(static_cast<json_int_t>(entry.mesh->vertexCount()),
                      json_integer_value(json_object_get(json_array_get(meshes, i), "vertices")))
                << "mesh " << i;
        }

        const json_t* animations = json_object_get(expected.value, "animations");
        ASSERT_EQ(model.animations.size(), json_array_size(animations));
        std::set<std::string> names;
        for (std::size_t a = 0; a < json_array_size(animations); ++a) {
            const json_t* want = json_array_get(animations, a);
            const std::string name = str(json_object_get(want, "name"));
            names.insert(name);
            // Animations are looked up by name, so unlike bones and meshes they may be stored in
            // another order than in the glTF.
            const engine::GrannyModel::AnimationRecord* record = model.findAnimation(name);
            ASSERT_NE(record, nullptr) << name;
            // json_real_value returns 0 for a number written as an integer, so the script has to
            // print durations with a decimal point, as Python does for floats.
            EXPECT_NEAR(record->animation->duration, json_real_value(json_object_get(want, "duration")), 1e-6)
                << name;
            // An animation without events still needs its event track. The track may be empty, but
            // a missing one fails the test.
            const os::model::TextTrack* events = engine::GrannyModel::eventTrack(*record);
            ASSERT_NE(events, nullptr) << name;
            EXPECT_EQ(events->name, "events");
            const json_t* wantEvents = json_object_get(want, "events");
            ASSERT_EQ(events->entries.size(), json_array_size(wantEvents)) << name;
            for (std::size_t e = 0; e < events->entries.size(); ++e) {
                // Each expected event is a pair of time and text, and the pairs are compared in
                // the order in which the track stores them.
                const json_t* pair = json_array_get(wantEvents, e);
                EXPECT_NEAR(events->entries[e].time, json_number_value(json_array_get(pair, 0)), 1e-6)
                    << name;
                EXPECT_EQ(events->entries[e].text, str(json_array_get(pair, 1))) << name;
            }
            // Every bone the animation moves is one of the model's.
            ASSERT_NE(record->trackGroup, nullptr) << name;
            // With no tracks at all the loop below would check nothing and pass, so emptiness is
            // ruled out first.
            EXPECT_FALSE(record->trackGroup->transform_tracks.empty()) << name;
            for (const auto& track : record->trackGroup->transform_tracks) {
                EXPECT_TRUE(skeleton.findBone(track.name)) << name << " moves " << track.name;
            }
        }
        // The set must match exactly, so adding or renaming an animation of either character means
        // changing this line too.
        EXPECT_EQ(names, (std::set<std::string>{"run", "thrust", "fall", "land", "death"}));

        // The same URI can be requested as a skeleton. Comparing the pointers shows that it refers
        // to the file resource loaded above and not to a second load of the same data.
        const auto skeletonResource = Resources::instance().get<engine::SkeletonResource>(uri);
        ASSERT_NE(skeletonResource, nullptr);
        EXPECT_EQ(skeletonResource->getFile(), file.get());
    }
}

// Every picture of the package loads as a texture holding the pixels ImageMagick decodes from the
// stored file, bottom row first as the engine's pictures are.
TEST_F(GameContent, EveryPictureLoadsAsATextureOfItsPixels) {
    const std::vector<std::string> pictures = storedNames("assets", "\\.png$");
    // A lower bound keeps the test from passing with nothing to check, should the pattern stop
    // finding files.
    ASSERT_GE(pictures.size(), 20U);
    for (const std::string& name : pictures) {
        SCOPED_TRACE(name);
        // Pictures are loose files inside the package's directory, so Python can open the stored
        // file by its path without going through the engine.
        const Json expected(reference("png", kPackages + "/assets.archondb/" + name));
        ASSERT_NE(expected.value, nullptr);
        const int width = static_cast<int>(json_integer_value(json_object_get(expected.value, "width")));
        const int height = static_cast<int>(json_integer_value(json_object_get(expected.value, "height")));
        const std::string rgba = kr::test::fromHex(str(json_object_get(expected.value, "rgba")));
        // The decoded data must be exactly four bytes per pixel, since the pointer arithmetic in
        // the loop relies on that size to stay within the string.
        ASSERT_EQ(rgba.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4U);

        const auto texture =
            Resources::instance().get<engine::OpenGLTextureInstance>(URI("assets", withoutExtension(name)));
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->getGLTexture()->getSize(), (Vector2<int>{width, height}));
        const os::display::Pixels stored = readTexture(texture->getGLTexture()->getGLName(), width, height);
        ASSERT_EQ(stored.width, width);
        // Mismatches are counted and reported once per picture. A check for each channel would
        // mean 262,144 of them for a picture of 256 by 256, and as many messages if it were upside
        // down.
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The reference has its top row first and the texture its bottom row first, so the
                // row is mirrored. In a picture 3 wide and 4 high, x = 1 and y = 0 gives (3 * 3 +
                // 1) * 4, which is byte 40, in the last row of the reference.
                const auto* want =
                    reinterpret_cast<const std::uint8_t*>(rgba.data()) +
                    (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                        4U;
                const std::uint8_t* got = stored.at(x, y);
                for (int c = 0; c < 4; ++c) {
                    wrong += got[c] != want[c] ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The low-quality configuration, which small views choose, holds the pictures of at least 128 pixels
// both ways at half their size, each pixel the mean of the four it stands for, and the others as they
// are.
TEST_F(GameContent, TheLowQualityConfigurationHalvesTheLargerPictures) {
    // A registry of its own leaves the shared instance at high quality. The same URI can then be
    // opened through both, giving the full picture from one and the low-quality picture from the
    // other.
    Archon registry;
    registry.initialize(Archon::Language::English, Archon::Language::English, Archon::parseRegion("US"),
                        "low-quality");
    ASSERT_TRUE(registry.mount(engine::CocoaDirectoryArchonDb::createIn(kPackages, "assets")));
    kr::test::TempDir dir;
    int halved = 0;
    for (const std::string& name : storedNames("assets", "\\.png$")) {
        SCOPED_TRACE(name);
        // Both temporary files are overwritten on each pass, so they hold the current picture only
        // until the next one.
        const std::string full =
            dir.write("full.png", fileBytes(Archon::instance().open(URI("assets", name))));
        const std::string low = dir.write("low.png", fileBytes(registry.open(URI("assets", name))));
        // This kind of reference takes two files in one argument, joined by a comma with the full
        // picture first.
        const Json both(reference("halved", full + "," + low));
        const Json original(reference("png", full));
        ASSERT_NE(both.value, nullptr);
        const json_int_t width = json_integer_value(json_object_get(original.value, "width"));
        const json_int_t height = json_integer_value(json_object_get(original.value, "height"));
        // Both sides have to reach 128. A picture of 256 by 128 is stored as 128 by 64, while one
        // of 256 by 64 stays as it is and must match byte for byte.
        if (width >= 128 && height >= 128) {
            ++halved;
            // Doubling the small size, instead of halving the large one, leaves no room for
            // integer division to hide a remainder: a width of 129 stored as 64 would give 128 and
            // fail.
            EXPECT_EQ(json_integer_value(json_object_get(both.value, "width")) * 2, width);
            EXPECT_EQ(json_integer_value(json_object_get(both.value, "height")) * 2, height);
            // The mean of four whole channel values need not be whole, as 10, 10, 11 and 11 give
            // 10.5, so a small difference is allowed.
            EXPECT_LE(json_number_value(json_object_get(both.value, "difference")), 1.0);
        } else {
            EXPECT_EQ(dir.read("low.png"), dir.read("full.png"));
        }
    }
    // Without this, a package whose pictures all took the other branch would pass without a single
    // halved picture being checked.
    EXPECT_GE(halved, 5);
}

// Every mesh loads with the vertices, triangles and bounds its OBJ text describes.
TEST_F(GameContent, EveryMeshLoadsWithTheVerticesItsTextDescribes) {
    const std::vector<std::string> meshes = storedNames("assets", "\\.obj$");
    ASSERT_GE(meshes.size(), 24U + 4U + 3U);
    kr::test::TempDir dir;
    for (const std::string& name : meshes) {
        SCOPED_TRACE(name);
        const std::string text = fileBytes(Archon::instance().open(URI("assets", name)));
        ASSERT_FALSE(text.empty());
        // The text is read through the registry and written to a temporary file, because the
        // reference script takes a path.
        const Json expected(reference("obj", dir.write("mesh.obj", text)));
        ASSERT_NE(expected.value, nullptr);

        // The resource is requested as a general mesh and then cast, because the triangle count
        // and the buffers checked here are reached through StaticMeshResource.
        const auto mesh = engine::casting::fast_cast<engine::StaticMeshResource>(
            Resources::instance().get<engine::MeshResource>(URI("assets", withoutExtension(name))));
        ASSERT_NE(mesh, nullptr);
        const json_t* vertices = json_object_get(expected.value, "vertices");
        const json_t* indices = json_object_get(expected.value, "indices");
        ASSERT_EQ(mesh->getTriangleCount() * 3U, json_array_size(indices));
        std::string wantVertices;
        for (std::size_t i = 0; i < json_array_size(vertices); ++i) {
            // Each vertex arrives as a hex string of its bytes. Joined together they form the
            // expected start of the vertex buffer, so the layout, the order and the exact bits of
            // each vertex are compared, with no tolerance.
            wantVertices += kr::test::fromHex(str(json_array_get(vertices, i)));
        }
        const auto& vertexStore = kr::test::RecordingMeshBuffer::fast_cast(mesh->getVertexBuffer())->store();
        // The store may be larger than the mesh needs, so only its leading part is compared. The
        // size check has to come first, or the range built below could run past the end.
        ASSERT_GE(vertexStore.size(), wantVertices.size());
        EXPECT_EQ(std::string(vertexStore.begin(),
                              vertexStore.begin() + static_cast<std::ptrdiff_t>(wantVertices.size())),
                  wantVertices);
        const auto& indexStore = kr::test::RecordingMeshBuffer::fast_cast(mesh->getIndexBuffer())->store();
        ASSERT_GE(indexStore.size(), json_array_size(indices) * 2U);
        int wrong = 0;
        for (std::size_t i = 0; i < json_array_size(indices); ++i) {
            // Indices are stored as 16 bits with the low byte first: the bytes 0x34 and 0x12 give
            // 0x1234, or 4660.
            const auto index = static_cast<json_int_t>(indexStore[2 * i] | (indexStore[2 * i + 1] << 8U));
            wrong += index != json_integer_value(json_array_get(indices, i)) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0);
        const std::optional<engine::BoundingBox> bounds = mesh->getBounds();
        ASSERT_TRUE(bounds);
        const json_t* low = json_object_get(expected.value, "min");
        const json_t* high = json_object_get(expected.value, "max");
        // The minimum fills elements 0 to 2 and the maximum 3 to 5, so the loop below reaches both
        // corners of an axis with c and 3 + c.
        const float got[6] = {bounds->min.x, bounds->min.y, bounds->min.z,
                              bounds->max.x, bounds->max.y, bounds->max.z};
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(got[c], json_number_value(json_array_get(low, c)), 1e-3);
            EXPECT_NEAR(got[3 + c], json_number_value(json_array_get(high, c)), 1e-3);
        }
    }
}

// A structure of width w lays its mesh 0.72 to the right of its origin at a scale of 0.00725, and its
// platform runs from the origin to 1.44 w along its top: each block's roof spans exactly that, at
// the platform's height, and its depth in layers of one world unit.
TEST_F(GameContent, EachStructureBlockCoversItsPlatform) {
    constexpr float kScale = 0.00725F;
    for (int width = 1; width <= 8; ++width) {
        for (int depth = 1; depth <= 3; ++depth) {
            const std::string name =
                "mesh/static/structures/block_w" + std::to_string(width) + "_d" + std::to_string(depth);
            const auto mesh = Resources::instance().get<engine::MeshResource>(URI("assets", name));
            ASSERT_NE(mesh, nullptr) << name;
            const std::optional<engine::BoundingBox> bounds = mesh->getBounds();
            ASSERT_TRUE(bounds) << name;
            // In the structure's frame: the mesh child sits at x = 0.72.
            EXPECT_NEAR(0.72F + bounds->min.x * kScale, 0.0F, 1e-4) << name;
            // For a width of 2 the right edge belongs at 2.88. Less the offset of 0.72 that is
            // 2.16, so the mesh itself must reach x = 297.93 in its own units, while its left edge
            // sits at -99.31 for any width.
            EXPECT_NEAR(0.72F + bounds->max.x * kScale, 1.44F * static_cast<float>(width), 1e-4) << name;
            EXPECT_NEAR(bounds->max.y * kScale, 0.0F, 1e-4) << name;
            EXPECT_LT(bounds->min.y * kScale, -7.0F) << name << " reaches below the view";
            // A block is 0.1 world units shorter than its layers: a depth of 2 must measure 1.9.
            // Only the extent along z is checked, not where the block lies on that axis.
            EXPECT_NEAR((bounds->max.z - bounds->min.z) * kScale, static_cast<float>(depth) - 0.1F, 1e-4)
                << name;
        }
    }
    // A zipline cable of w width units reaches from its origin to the pole w units on.
    for (int width = 2; width <= 8; ++width) {
        const std::string name = "mesh/static/decorations/zipline_cable_w" + std::to_string(width);
        const auto mesh = Resources::instance().get<engine::MeshResource>(URI("assets", name));
        ASSERT_NE(mesh, nullptr) << name;
        const std::optional<engine::BoundingBox> bounds = mesh->getBounds();
        ASSERT_TRUE(bounds) << name;
        // The cable is measured from its own origin, without the 0.72 that blocks are shifted by.
        // A width of 3 therefore ends at 4.32.
        EXPECT_NEAR(bounds->min.x * kScale, 0.0F, 1e-4) << name;
        EXPECT_NEAR(bounds->max.x * kScale, 1.44F * static_cast<float>(width), 1e-4) << name;
    }
}

// The effects load with their emitters; a collect effect finishes by itself (its object is destroyed
// then), the thrust runs for as long as it is kept.
TEST_F(GameContent, TheEffectsLoadAndOnlyTheBurstsFinish) {
    const struct {
        const char* path;
        const char* emitter;
        bool finishes;
    } cases[] = {
        {"mesh/pyro/coin_collect.pyro", "coin_collect", true},
        {"mesh/pyro/shadow_coin_collect.pyro", "shadow_coin_collect", true},
        {"mesh/pyro/thrust.pyro", "thrust", false},
    };
    // The number of stored effects must equal the number of rows above, so a new effect fails here
    // until it gets a row saying whether it finishes.
    EXPECT_EQ(storedNames("assets", "\\.pyro$").size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto file = Resources::instance().get<engine::pyro::PyroFileResource>(URI("assets", c.path));
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->getEmitterCount(), 1U);
        EXPECT_EQ(file->getEmitterName(0), c.emitter);
        const std::shared_ptr<engine::pyro::PyroEmitter> emitter = file->createEmitter(c.emitter);
        ASSERT_NE(emitter, nullptr);
        bool finished = false;
        // This simulates up to five seconds, 300 steps of a sixtieth each, and stops early once
        // the emitter is done. An effect still running after that counts as one that does not
        // finish, so a burst has to end within this time.
        for (int step = 0; step < 5 * 60 && !finished; ++step) {
            emitter->update(1.0F / 60.0F, {0.0F, 0.0F, 0.0F});
            finished = emitter->isFinished();
        }
        EXPECT_EQ(finished, c.finishes);
    }
}

// Every sound decodes through the audio library to the samples its WAV file holds, without clipping.
TEST_F(GameContent, EverySoundDecodesToItsSamples) {
    const std::vector<std::string> sounds = storedNames("assets", "\\.wav$");
    ASSERT_GE(sounds.size(), 9U);
    for (const std::string& name : sounds) {
        SCOPED_TRACE(name);
        const auto resource =
            Resources::instance().get<engine::FmodResource>(URI("assets", withoutExtension(name)));
        ASSERT_NE(resource, nullptr);
        // The resource supplies a path to a real file, which the script and the decoder then open
        // independently of each other.
        const Json expected(reference("wav", resource->getPath()));
        ASSERT_NE(expected.value, nullptr);
        os::audio::Result result{};
        auto decoder =
            os::audio::Decoder::open(os::audio::ByteSource::openFile(resource->getPath()), {}, &result);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->sampleRate(), json_integer_value(json_object_get(expected.value, "rate")));
        EXPECT_EQ(decoder->channels(), json_integer_value(json_object_get(expected.value, "channels")));
        std::vector<std::int16_t> samples;
        ASSERT_EQ(decoder->readAll(samples, 60U * 48000U), os::audio::Result::Ok);
        const std::string want = kr::test::fromHex(str(json_object_get(expected.value, "samples")));
        // Each sample takes two bytes. The sizes must agree before the next line, which reads as
        // many bytes from the samples as the reference holds.
        ASSERT_EQ(samples.size() * 2U, want.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(samples.data()), want.size()), want);
        int peak = 0;
        for (const std::int16_t sample : samples) {
            // The sample is widened before abs because 32768, the magnitude of the lowest 16-bit
            // value, does not fit in 16 bits. As an int it is kept, and such a sample also fails
            // the clipping check below.
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        EXPECT_GT(peak, 3000) << "audible";
        EXPECT_LT(peak, 32767) << "clipped";
        const double seconds = static_cast<double>(samples.size()) / decoder->sampleRate();
        if (name.starts_with("music/")) {
            EXPECT_GE(seconds, 4.0);
        } else {
            EXPECT_LE(seconds, 1.0);
        }
    }
}

// Both languages hold the same keys, each text as its strings file gives it, with the same argument
// placeholders; the registry answers each in the language it was started in.
TEST_F(GameContent, TheStringsOfBothLanguagesMatchTheirFiles) {
    const Json english(reference("strings", kContent + "/engine/strings/en.json"));
    const Json german(reference("strings", kContent + "/engine/strings/de.json"));
    ASSERT_NE(english.value, nullptr);
    ASSERT_NE(german.value, nullptr);
    // Texts come from the script as arrays of character codes. After each percent sign the digits
    // that follow are collected: "%1 of %2" gives {"1", "2"}, and "100%" gives one empty entry. A
    // multiset lets a translation reorder its arguments but not drop or repeat one.
    const auto placeholders = [](const json_t* text) {
        std::multiset<std::string> found;
        for (std::size_t i = 0; i < json_array_size(text); ++i) {
            if (json_integer_value(json_array_get(text, i)) == '%') {
                std::string digits;
                for (std::size_t j = i + 1; j < json_array_size(text); ++j) {
                    const json_int_t c = json_integer_value(json_array_get(text, j));
                    if (c < '0' || c > '9') {
                        break;
                    }
                    digits += static_cast<char>(c);
                }
                found.insert(digits);
            }
        }
        return found;
    };
    // Equal sizes here, together with finding each English key in the German table below, prove
    // that the two key sets are the same.
    ASSERT_EQ(json_object_size(english.value), json_object_size(german.value));
    const char* key = nullptr;
    json_t* text = nullptr;
    json_object_foreach(english.value, key, text) {
        const json_t* other = json_object_get(german.value, key);
        ASSERT_NE(other, nullptr) << key << " has no German text";
        EXPECT_EQ(placeholders(text), placeholders(other)) << key;
    }

    const struct {
        const char* code;
        // A reference, because Json cannot be copied. The two tables are declared earlier in the
        // test and outlive this array.
        const Json& table;
    } languages[] = {{"en", english}, {"de", german}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.code);
        // The language is fixed by initialize, so each one gets a fresh registry, and the shared
        // English instance stays untouched.
        Archon registry;
        const Archon::Language chosen = Archon::parseLanguage(language.code).value();
        registry.initialize(chosen, Archon::Language::English, Archon::parseRegion("US"), "low-quality");
        ASSERT_TRUE(registry.mount(engine::CocoaDirectoryArchonDb::createIn(kPackages, "engine")));
        json_object_foreach(language.table.value, key, text) {
            const auto got = registry.getLocalizedString(key);
            ASSERT_TRUE(got) << key;
            // Both texts are compared as lists of code numbers, so no conversion between encodings
            // can hide or cause a difference.
            std::vector<json_int_t> want;
            for (std::size_t i = 0; i < json_array_size(text); ++i) {
                want.push_back(json_integer_value(json_array_get(text, i)));
            }
            EXPECT_EQ(std::vector<json_int_t>(got->begin(), got->end()), want) << key;
        }
    }
}

// Every style loads with its font; a prepacked style's atlas holds a glyph for each of its characters.
TEST_F(GameContent, EveryStyleLoadsWithItsFontAndItsCharacters) {
    // The expected styles are read straight from the source file and printed again by Python.
    // json.dumps escapes characters outside ASCII by default, so the output does not depend on the
    // encoding of the terminal.
    const Json styles(kr::test::runPython("import json\nprint(json.dumps(json.load(open('" + kContent +
                                          "/engine/styles.json', encoding='utf-8'))['styles']))\n"));
    ASSERT_GE(json_array_size(styles.value), 3U);
    for (std::size_t i = 0; i < json_array_size(styles.value); ++i) {
        const json_t* style = json_array_get(styles.value, i);
        const std::string name = str(json_object_get(style, "name"));
        SCOPED_TRACE(name);
        const auto info = Archon::instance().getLocalizedStyle(name);
        ASSERT_TRUE(info);
        EXPECT_TRUE(Resources::instance().get<engine::TrueTypeFontResource>(
            URI(str(json_object_get(style, "font")))));
        const auto texture = engine::TextStyles::get().load(name);
        ASSERT_NE(texture, nullptr);
        const auto shared = texture->getSharedData();
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->getStyleInfo().font, URI(str(json_object_get(style, "font"))));
        // The size in the file may be fractional, and the conversion drops the fraction: 24.5
        // would be expected as 24.
        EXPECT_EQ(shared->getStyleInfo().size,
                  static_cast<std::uint32_t>(json_number_value(json_object_get(style, "size"))));
        const char* characters = json_string_value(json_object_get(style, "prepack_characters"));
        // The atlas check needs both the character list and a true prepack_glyphs. json_is_true
        // accepts null, so a style that lacks the key is skipped as well.
        if (characters == nullptr || !json_is_true(json_object_get(style, "prepack_glyphs"))) {
            continue;
        }
        EXPECT_TRUE(shared->getStyleInfo().prepacked);
        // The characters are fetched again as code points because the C string is UTF-8, where one
        // character can take several bytes: "é" is the two bytes 195 and 169, but the single code
        // point 233 that the atlas is searched for.
        const Json codes(
            kr::test::runPython("import json\nprint(json.dumps([ord(c) for c in json.load(open('" + kContent +
                                "/engine/styles.json', encoding='utf-8'))['styles'][" + std::to_string(i) +
                                "]['prepack_characters']]))\n"));
        for (std::size_t c = 0; c < json_array_size(codes.value); ++c) {
            const auto code = static_cast<std::uint32_t>(json_integer_value(json_array_get(codes.value, c)));
            EXPECT_TRUE(shared->getAtlasGlyphs().contains(code)) << "U+" << std::hex << code;
        }
    }
}

// The generators write the same bytes on every run, the same bytes the build packed; and the model
// tool converts the same glTF into the same model file.
TEST(GameContentGenerators, TwoRunsWriteTheSameBytes) {
    // This is a plain TEST outside the fixture, since it works on files and child processes and
    // needs neither a GL context nor mounted packages.
    kr::test::TempDir dir;
    for (const char* run : {"a", "b"}) {
        const kr::test::ProcessResult result =
            kr::test::runCommand(kr::test::shellQuote(kr::test::pythonPath()) + " " +
                                 kr::test::shellQuote(kContent + "/generators/generate.py") + " " +
                                 kr::test::shellQuote(dir.file(std::string(run) + "/assets")) + " " +
                                 kr::test::shellQuote(dir.file(std::string(run) + "/models")));
        ASSERT_EQ(result.exit_code, 0) << result.output;
    }
    // Maps each file's path to its bytes. Paths are relative to the root so that the two runs can
    // be compared, and the map's sorting removes any effect of the order in which the directory is
    // walked.
    const auto listing = [](const std::string& root) {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) {
                const std::string relative = std::filesystem::relative(entry.path(), root).string();
                std::ifstream in(entry.path(), std::ios::binary);
                files[relative] = std::string(std::istreambuf_iterator<char>(in), {});
            }
        }
        return files;
    };
    const auto first = listing(dir.file("a"));
    const auto second = listing(dir.file("b"));
    // Two empty listings would be equal, so a minimum number of files is required before the
    // comparison means anything.
    ASSERT_GE(first.size(), 60U);
    EXPECT_EQ(first, second);
    // The loose files of the package are the generators' own bytes.
    for (const auto& [name, bytes] : first) {
        if (name.starts_with("assets/") && (name.ends_with(".png") || name.ends_with(".wav"))) {
            // substr(7) removes "assets/", so "assets/texture/a.png" is looked for as
            // "texture/a.png" in the package. A file absent there reads as empty and fails against
            // the generated bytes.
            std::ifstream in(kPackages + "/assets.archondb/" + name.substr(7), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << name;
        }
    }

    std::string converted[2];
    for (int i = 0; i < 2; ++i) {
        const std::string output = dir.file("ninja" + std::to_string(i) + ".gr2c");
        // The converter's error stream is merged into its output, so the assertion below can show
        // why a conversion failed.
        const kr::test::ProcessResult result =
            kr::test::runCommand(kr::test::shellQuote(KR_MODEL_CONVERT) + " " +
                                 kr::test::shellQuote(dir.file("a/models/ninja.gltf")) + " " +
                                 kr::test::shellQuote(output) + " 2>&1");
        ASSERT_EQ(result.exit_code, 0) << result.output;
        std::ifstream in(output, std::ios::binary);
        converted[i] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Output files that could not be read would both give empty strings and compare equal, so the
    // first must have content.
    EXPECT_FALSE(converted[0].empty());
    EXPECT_EQ(converted[0], converted[1]);
}

}  // namespace
