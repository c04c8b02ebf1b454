/*
 * Tests GltfConverter on models that a Python script writes into a temporary folder. writeModel
 * runs the script and returns what it prints; convertAndRead converts one of the written files and
 * reads the resulting bytes back through os::model::File, so the assertions look at what the
 * engine's own reader sees. The rig test compares sampled poses and skinned vertices with the
 * numbers the script prints, the decorated one compares carried data with fixed values, and the
 * last two cover refusals and the command-line program. A model must be written before it is
 * converted.
 */
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/model/File.h"
#include "os/model/LocalPose.h"
#include "os/model/MeshBinding.h"
#include "os/model/ModelInstance.h"
#include "os/model/WorldPose.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"
#include "tools/model/GltfConverter.h"

namespace {

using kr::tools::GltfConverter;

const std::string kScript = std::string(kr::test::sourceDir()) + "/tests/tools/model/rigged_model.py";

// Runs rigged_model.py and gives its standard output.
std::string writeModel(const std::string& arguments) {
    // The interpreter and the script are quoted here, but `arguments` goes to the shell as given,
    // so callers quote the paths they put in it.
    const kr::test::ProcessResult result = kr::test::runCommand(
        kr::test::shellQuote(kr::test::pythonPath()) + " " + kr::test::shellQuote(kScript) + " " + arguments);
    // EXPECT and not ASSERT, because gtest's ASSERT macros only work in functions returning void.
    // A failed run is therefore recorded and the caller carries on with whatever was printed.
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
}

// The result owns the file, and the tests take references out of its info(), so each keeps the
// pointer in a local until its last check. A failure here is only recorded; callers stop on a null
// result with an ASSERT of their own.
std::unique_ptr<os::model::File> convertAndRead(const std::string& path,
                                                std::vector<std::string>* warnings = nullptr) {
    const GltfConverter::Result result = GltfConverter::convertFile(path, os::model::FileEncoding::Deflated);
    EXPECT_TRUE(result.ok) << result.error;
    if (warnings != nullptr) {
        *warnings = result.warnings;
    }
    std::string error;
    // The reader gets the converter's bytes straight from memory, so no output file is involved
    // here; writing one is left to the test of the program.
    auto file = os::model::File::read(result.file.data(), result.file.size(), &error);
    EXPECT_NE(file, nullptr) << error;
    return file;
}

const os::model::Mesh* findMesh(const os::model::Model& model, const std::string& name) {
    for (const os::model::Mesh* mesh : model.meshes) {
        if (mesh->name == name) {
            return mesh;
        }
    }
    return nullptr;
}

// The pose glTF gives the rig at each time (numpy, following the glTF specification), and the pose the
// kit samples from the converted file: world matrices, skinning palette and skinned vertices.
TEST(GltfConverterTest, RiggedModelSamplesToWhatTheGltfSays) {
    // Multiples of a quarter are exact both as float and in the six decimals of std::to_string, so
    // a time read back from text is the same float. The map lookups below need that, since the
    // time is part of the key. 2.5 lies past the end of the 2 second animation, so the reference
    // also covers a clock beyond the duration.
    const std::vector<float> times = {0, 0.25f, 0.5f, 0.75f, 1, 1.25f, 1.5f, 2, 2.5f};
    kr::test::TempDir dir;
    std::string arguments = "rig " + kr::test::shellQuote(dir.path());
    for (const float t : times) {
        arguments += " " + std::to_string(t);
    }
    std::istringstream expected(writeModel(arguments));
    // kind, time, name -> values
    std::map<std::tuple<std::string, float, std::string>, std::vector<double>> reference;
    std::string kind;
    // Reads records of the form "kind time name numbers" until no further word comes. Extraction
    // splits on any white space, so neither names nor kinds can contain blanks.
    while (expected >> kind) {
        float time = 0;
        std::string name;
        expected >> time >> name;
        // A skinned vertex has three coordinates; the other kinds are whole 4x4 matrices, written
        // row by row.
        std::vector<double> values(kind == "skinned" ? 3 : 16);
        for (double& value : values) {
            expected >> value;
        }
        reference[{kind, time, name}] = values;
    }
    // Each time needs 3 world matrices, 2 joint matrices and 6 skinned vertices: 9 times 11 is 99
    // entries. Being a map, it would also come out short if two records had the same key, so the
    // count shows that they are distinct.
    ASSERT_EQ(reference.size(), times.size() * (3 + 2 + 6));

    const auto file = convertAndRead(dir.file("rig.gltf"));
    ASSERT_NE(file, nullptr);
    const os::model::FileInfo& info = file->info();
    // Asserted before the element is taken, since indexing an empty vector would end the whole
    // test program and not just this test.
    ASSERT_EQ(info.models.size(), 1u);
    const os::model::Model& model = info.models[0];
    EXPECT_EQ(model.name, "ninja");
    const os::model::Skeleton& skeleton = *model.skeleton;
    ASSERT_EQ(info.animations.size(), 1u);
    const os::model::Animation& walk = info.animations[0];
    EXPECT_EQ(walk.name, "walk");
    EXPECT_FLOAT_EQ(walk.duration, 2);
    // The event rides in the model's track group.
    const std::optional<int> group = walk.findTrackGroupForModel("ninja");
    ASSERT_TRUE(group);
    const os::model::TrackGroup& tracks = *walk.track_groups[static_cast<std::size_t>(*group)];
    ASSERT_EQ(tracks.text_tracks.size(), 1u);
    ASSERT_EQ(tracks.text_tracks[0].entries.size(), 1u);
    EXPECT_FLOAT_EQ(tracks.text_tracks[0].entries[0].time, 1);
    EXPECT_EQ(tracks.text_tracks[0].entries[0].text, "step");

    const os::model::Mesh* body = findMesh(model, "body");
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->isRigid());
    // The mesh is bound with the same skeleton on both sides, so the binding only has to map the
    // mesh's own short bone list to bones of that skeleton.
    const os::model::MeshBinding binding(*body, skeleton, skeleton);
    ASSERT_EQ(binding.boneCount(), 2);
    // Vertices as the skinning shader reads them: position, two weights, two palette indices.
    const os::model::VertexLayout layout = {
        {os::model::MemberType::Real32, os::model::kPositionMember, 3, 0},
        {os::model::MemberType::NormalUInt16, os::model::kBoneWeightsMember, 2, 12},
        {os::model::MemberType::UInt16, os::model::kBoneIndicesMember, 2, 16},
    };
    // 12 bytes of position, 4 of weights and 4 of indices, packed without gaps. It must follow the
    // offsets in the layout and those of the memcpy calls below.
    const std::size_t stride = 20;
    std::vector<std::uint8_t> vertices(stride * static_cast<std::size_t>(body->vertexCount()));
    ASSERT_TRUE(body->copyVertices(layout, stride, vertices.data(), vertices.size()));
    // Works on the weights just copied into the buffer, so it has to come after copyVertices and
    // before the skinning loop reads them.
    ASSERT_TRUE(os::model::normalizeBoneWeights(body->vertexCount(), layout, stride, vertices.data(),
                                                vertices.size()));

    os::model::ModelInstance instance(model);
    os::model::Control* control = instance.playAnimation(0, walk);
    ASSERT_NE(control, nullptr);
    os::model::LocalPose local(skeleton.boneCount());
    os::model::WorldPose world(skeleton.boneCount());
    // One entry for each bone of the mesh, two as asserted above, and not for each bone of the
    // skeleton. The indices in the vertices count within this palette.
    std::vector<os::model::Matrix3x4> palette(2);
    for (const float t : times) {
        SCOPED_TRACE("at " + std::to_string(t));
        // The clock is set first, because the sampling on the next line takes the pose at the
        // instance's current time. The same instance and buffers serve each time in turn.
        instance.setClock(t);
        instance.sampleAnimationsAccelerated(skeleton.boneCount(), nullptr, local, world);
        for (const std::string name : {"Armature", "hip", "knee"}) {
            // A missing bone becomes -1 and stops at the assertion; without that, the cast below
            // would turn it into a huge index.
            const int bone = skeleton.findBone(name).value_or(-1);
            ASSERT_GE(bone, 0) << name;
            const std::vector<double>& m = reference.at({"world", t, name});
            const os::model::Matrix4x4& kit = world.worldMatrices()[static_cast<std::size_t>(bone)];
            // The kit's matrices are for row vectors: the transpose.
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    // Row r, column c of the reference is compared with row c, column r of the
                    // kit. The x translation, for example, is m[3] (r 0, c 3) in the reference and
                    // kit[12] in the kit's matrix.
                    EXPECT_NEAR(kit[static_cast<std::size_t>(c * 4 + r)],
                                m[static_cast<std::size_t>(r * 4 + c)], 2e-6)
                        << name << " world [" << r << "][" << c << "]";
                }
            }
        }
        // Needs the world pose of this time. The bone indices come from the binding, so that entry
        // b of the palette belongs to bone_bindings[b] of the mesh, which the loop below relies on
        // when it looks up the joint by name.
        os::model::buildIndexedComposites3x4(world, binding.toBoneIndices(), palette);
        const std::array<std::string, 2> joints = {"hip", "knee"};
        for (int b = 0; b < 2; ++b) {
            const std::string& name = body->bone_bindings[static_cast<std::size_t>(b)].bone_name;
            const std::vector<double>& m = reference.at({"joint", t, name});
            // A palette entry's three rows are the joint matrix's first three rows.
            for (int k = 0; k < 12; ++k) {
                // Unlike the world matrices these are compared index by index, without
                // transposing: element 3 is the x translation on both sides. The reference's
                // fourth row, its last 4 of 16 numbers, is left out because the palette has none.
                EXPECT_NEAR(palette[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)],
                            m[static_cast<std::size_t>(k)], 2e-6)
                    << name << " palette " << k;
            }
            EXPECT_EQ(name, joints[static_cast<std::size_t>(b)]);
        }
        for (int v = 0; v < body->vertexCount(); ++v) {
            const std::uint8_t* vertex = vertices.data() + static_cast<std::size_t>(v) * stride;
            float p[3];
            std::uint16_t weights[2];
            std::uint16_t indices[2];
            // Copied out with memcpy because the buffer is plain bytes, which may not be read
            // through float or 16-bit pointers.
            std::memcpy(p, vertex, 12);
            std::memcpy(weights, vertex + 12, 4);
            std::memcpy(indices, vertex + 16, 4);
            double skinned[3] = {0, 0, 0};
            for (int k = 0; k < 2; ++k) {
                const os::model::Matrix3x4& row = palette[indices[k]];
                for (int r = 0; r < 3; ++r) {
                    const float* m = row.data() + r * 4;
                    // Linear blend skinning: each bone moves the point with its 3x4 matrix, the
                    // fourth column adding the translation, and the results are summed by weight.
                    // Weights are 16-bit fractions of 65535, so 65535 and 0 give the first bone's
                    // result alone, while 32768 and 32767 give close to an even mix.
                    skinned[r] += weights[k] / 65535.0 * (m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3]);
                }
            }
            const std::vector<double>& want = reference.at({"skinned", t, std::to_string(v)});
            for (int r = 0; r < 3; ++r) {
                // The tolerance is wider than the matrices' 2e-6, since a weight can only be held
                // in steps of 1/65535, about 1.5e-5, and that rounding is multiplied by the
                // distances involved.
                EXPECT_NEAR(skinned[r], want[static_cast<std::size_t>(r)], 1e-4)
                    << "vertex " << v << " axis " << r;
            }
        }
    }
}

// Materials, textures, extras and the tracks an animation's extras carry (see the README's mapping).
TEST(GltfConverterTest, CarriesMaterialsExtrasAndExtraTracks) {
    kr::test::TempDir dir;
    writeModel("decorated " + kr::test::shellQuote(dir.path()));
    const auto file = convertAndRead(dir.file("decorated.gltf"));
    ASSERT_NE(file, nullptr);
    const os::model::FileInfo& info = file->info();
    const os::model::Model& model = info.models[0];
    EXPECT_EQ(model.name, "sign");
    ASSERT_EQ(info.materials.size(), 2u);
    const os::model::Material& paint = info.materials[0];
    EXPECT_EQ(paint.name, "paint");
    ASSERT_EQ(paint.maps.size(), 1u);
    EXPECT_EQ(paint.maps[0].usage, "Diffuse Color");
    const os::model::Material& wood = *paint.maps[0].material;
    EXPECT_EQ(wood.name, "wood");
    EXPECT_EQ(wood.extended_data.convertString("File Name"), "C:\\maps\\wood.tga");
    ASSERT_NE(wood.texture, nullptr);
    EXPECT_EQ(wood.texture->file_name, "C:\\maps\\wood.tga");
    // The file name belongs to the material of the map, not to the one that uses it; asking for an
    // absent key gives nothing and not an empty text.
    EXPECT_EQ(paint.extended_data.convertString("File Name"), std::nullopt);

    const os::model::Skeleton& skeleton = *model.skeleton;
    ASSERT_EQ(skeleton.boneCount(), 2);
    EXPECT_EQ(skeleton.bones[0].extended_data.convertString("UserDefinedProperties"),
              "foo=1 billboard = true");
    const os::model::Mesh& panel = *model.meshes.at(0);
    EXPECT_EQ(panel.name, "panel");
    EXPECT_TRUE(panel.isRigid());
    EXPECT_EQ(panel.extended_data.convertString("UserDefinedProperties"), "billboard = true");
    ASSERT_EQ(panel.bone_bindings.size(), 1u);
    EXPECT_EQ(panel.bone_bindings[0].bone_name, "Arm");
    // Compares addresses: the mesh has to point at the very material in the file's list, not at an
    // equal copy.
    EXPECT_EQ(panel.material_bindings.at(0), &paint);
    // Texture coordinates turn to the engine's: v from the bottom of the picture.
    const os::model::VertexLayout uv = {
        {os::model::MemberType::Real32, os::model::kTextureCoordinates0Member, 2, 0}};
    std::vector<float> coordinates(8);
    // Four vertices of two floats: the stride is 8 bytes and the buffer 32, the size being passed
    // in bytes and not in floats.
    ASSERT_TRUE(panel.copyVertices(uv, 8, coordinates.data(), coordinates.size() * 4));
    // Turning means v becomes 1 - v, so the picture's top left corner, (0, 0) in glTF, is expected
    // as (0, 1).
    EXPECT_EQ(coordinates, (std::vector<float>{0, 1, 1, 1, 0, 0, 1, 0}));

    const os::model::Animation& wave = info.animations.at(0);
    EXPECT_FLOAT_EQ(wave.duration, 1);
    ASSERT_EQ(wave.track_groups.size(), 2u);
    const os::model::TrackGroup& own =
        *wave.track_groups[static_cast<std::size_t>(wave.findTrackGroupForModel("sign").value())];
    ASSERT_EQ(own.vector_tracks.size(), 2u);
    EXPECT_EQ(own.vector_tracks[0].name, "Arm_visibility");
    EXPECT_EQ(own.vector_tracks[1].name, "GrannyRootBone_visibility");
    EXPECT_EQ(own.vector_tracks[1].value_curve.interpolation, os::model::Curve::Interpolation::Step);
    std::array<float, 1> visible{};
    own.vector_tracks[0].value_curve.evaluate(0.25f, visible);
    EXPECT_FLOAT_EQ(visible[0], 0.75f);
    ASSERT_EQ(own.text_tracks.size(), 1u);
    ASSERT_EQ(own.text_tracks[0].entries.size(), 2u);
    EXPECT_EQ(own.text_tracks[0].entries[0].text, "a") << "entries in time order";
    // Taken by position, which holds only while the model's own group stands first; the name check
    // on the next line shows it if the order changes.
    const os::model::TrackGroup& woodTracks = *wave.track_groups[1];
    EXPECT_EQ(woodTracks.name, "wood");
    ASSERT_EQ(woodTracks.vector_tracks.size(), 1u);
    EXPECT_EQ(woodTracks.vector_tracks[0].name, "offsetU");
    ASSERT_EQ(own.transform_tracks.size(), 1u);
    EXPECT_EQ(own.transform_tracks[0].name, "Arm");
}

// What the engine could not draw or the converter must not read is refused with the reason.
TEST(GltfConverterTest, RefusesWhatItCannotCarry) {
    kr::test::TempDir dir;
    // One bone over the limit and then exactly at it, so that a limit off by one in either
    // direction fails the test.
    writeModel("heavy " + kr::test::shellQuote(dir.path()) + " 33");
    const GltfConverter::Result heavy =
        GltfConverter::convertFile(dir.file("heavy.gltf"), os::model::FileEncoding::Plain);
    EXPECT_FALSE(heavy.ok);
    EXPECT_NE(heavy.error.find("is bound to 33 bones; the skinning shader takes at most 32"),
              std::string::npos)
        << heavy.error;
    // Both models are read from the same path, so the first has to be converted before the script
    // runs again.
    writeModel("heavy " + kr::test::shellQuote(dir.path()) + " 32");
    const GltfConverter::Result limit =
        GltfConverter::convertFile(dir.file("heavy.gltf"), os::model::FileEncoding::Plain);
    EXPECT_TRUE(limit.ok) << limit.error;

    // Wraps the members under test in a glTF document with a valid asset entry, so that a case
    // fails for its own defect and not for a missing version.
    const auto gltf = [](const std::string& body) {
        return "{\"asset\": {\"version\": \"2.0\"}, " + body + "}";
    };
    // Both buffers exist and have the 4 bytes the cases declare. The refusal of outside.bin can
    // thus only come from where it lies, not from a missing or short file.
    dir.write("inside/model.bin", "abcd");
    dir.write("outside.bin", "abcd");
    struct Case {
        std::string name;
        std::string json;
        std::string reason;
    };
    // The two accessor cases differ in the count alone. With a count of 1 the data fits and the
    // converter gets as far as the component check; with 2 it runs past the 4 bytes.
    const std::vector<Case> cases = {
        {"not json", "{\"asset\": ", ""},
        {"a buffer outside the folder",
         gltf("\"buffers\": [{\"uri\": \"../outside.bin\", \"byteLength\": 4}]"), ""},
        {"an absolute buffer",
         gltf("\"buffers\": [{\"uri\": \"" + dir.file("outside.bin") + "\", \"byteLength\": 4}]"), ""},
        {"an accessor past its buffer",
         gltf("\"buffers\": [{\"uri\": \"model.bin\", \"byteLength\": 4}], \"bufferViews\": [{\"buffer\": 0, "
              "\"byteLength\": 4}], \"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": "
              "2, \"type\": "
              "\"SCALAR\"}], \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}], "
              "\"nodes\": [{\"mesh\": "
              "0}]"),
         ""},
        {"positions of the wrong width",
         gltf("\"buffers\": [{\"uri\": \"model.bin\", \"byteLength\": 4}], \"bufferViews\": [{\"buffer\": 0, "
              "\"byteLength\": 4}], \"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": "
              "1, \"type\": "
              "\"SCALAR\"}], \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}], "
              "\"nodes\": [{\"mesh\": "
              "0}]"),
         "positions of 1 components"},
        {"a node in a cycle",
         gltf("\"nodes\": [{\"children\": [1]}, {\"children\": [0]}], \"scenes\": [{\"nodes\": [0]}]"),
         "appears twice"},
        {"a scene naming a missing node", gltf("\"nodes\": [{}], \"scenes\": [{\"nodes\": [4]}]"),
         "names node 4"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        GltfConverter::Options options;
        // Relative buffer names are resolved against this folder, because a document converted
        // from memory has no path of its own.
        options.base_dir = dir.file("inside");
        const GltfConverter::Result result = GltfConverter::convert(
            reinterpret_cast<const std::uint8_t*>(test.json.data()), test.json.size(), options);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        // The reason is searched for within the message, so wording around it may change without
        // breaking the case.
        EXPECT_NE(result.error.find(test.reason), std::string::npos) << result.error;
    }
}

// The program: a converted file replaces the output whole; a refused one leaves none.
TEST(GltfConverterTest, ProgramWritesTheFileOrNothing) {
    kr::test::TempDir dir;
    writeModel("rig " + kr::test::shellQuote(dir.path()));
    const auto run = [&](const std::string& input, const std::string& output) {
        // Standard error is joined to standard output, so that the check for the input's name
        // below finds the message on whichever stream it was printed.
        return kr::test::runCommand(kr::test::shellQuote(KR_MODEL_CONVERT) + " " +
                                    kr::test::shellQuote(input) + " " + kr::test::shellQuote(output) +
                                    " 2>&1");
    };
    const kr::test::ProcessResult good = run(dir.file("rig.gltf"), dir.file("rig.gr2c"));
    EXPECT_EQ(good.exit_code, 0) << good.output;
    const std::string bytes = dir.read("rig.gr2c");
    // Asserted before byte 5 is read, since a shorter output would be indexed out of range.
    ASSERT_GT(bytes.size(), os::model::kFileHeaderSize);
    EXPECT_EQ(bytes[5], static_cast<char>(os::model::FileEncoding::Deflated));
    EXPECT_NE(os::model::File::read(bytes.data(), bytes.size()), nullptr);
    dir.write("broken.gltf", "{");
    const kr::test::ProcessResult bad = run(dir.file("broken.gltf"), dir.file("broken.gr2"));
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.output.find("broken.gltf"), std::string::npos) << bad.output;
    // A failed conversion must not leave an empty or partial output that a later build step could
    // take for a finished one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("broken.gr2")));
    EXPECT_EQ(run("only-one", "").exit_code, 1);
}

}  // namespace
