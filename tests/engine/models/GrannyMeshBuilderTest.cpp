#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyMeshBuilder.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/models/SkeletonResource.h"
#include "os/model/File.h"
#include "tests/support/ModelFiles.h"
#include "tests/support/Python.h"
#include "tests/support/RecordingMeshBuffer.h"
#include "tests/support/TempDir.h"
#include "tools/model/GltfConverter.h"

namespace {

namespace pb = kr::test::modelpb;
using engine::GrannyFileResource;
using engine::GrannyMeshBuilder;
using engine::SkeletonMeshSource;
using engine::SkeletonResource;
using engine::VertexDescription;
using os::model::MemberType;

std::shared_ptr<GrannyFileResource> fileOf(const std::string& bytes) {
    std::string error;
    auto file = os::model::File::read(bytes.data(), bytes.size(), &error);
    EXPECT_NE(file, nullptr) << error;
    if (!file) {
        return nullptr;
    }
    auto resource = std::make_shared<GrannyFileResource>(std::move(file), nullptr);
    EXPECT_TRUE(resource->buildMetadata());
    return resource;
}

std::shared_ptr<GrannyFileResource> fileOf(const pb::ModelFile& message) {
    return fileOf(kr::test::encodeModelFile(message));
}

// The skeleton of the file's first model and its mesh source for the layout.
struct Built {
    std::shared_ptr<GrannyFileResource> file;
    std::shared_ptr<SkeletonResource> skeleton;
    std::shared_ptr<SkeletonMeshSource> source;
};

Built buildSource(const pb::ModelFile& message, const VertexDescription& layout) {
    Built built;
    built.file = fileOf(message);
    if (built.file) {
        built.skeleton = built.file->getSkeletonResource(*built.file->getModels().at(0));
        EXPECT_NE(built.skeleton, nullptr);
        built.source = built.skeleton ? built.skeleton->getMeshSource(layout) : nullptr;
    }
    return built;
}

const kr::test::RecordingMeshBuffer* recording(const engine::HardwareMeshBuffer* buffer) {
    return kr::test::RecordingMeshBuffer::fast_cast(buffer);
}

template <class T>
std::vector<T> storeOf(const engine::HardwareMeshBuffer* buffer) {
    const auto* store = recording(buffer);
    EXPECT_NE(store, nullptr);
    return store != nullptr ? store->storeAs<T>() : std::vector<T>{};
}

struct LayoutCase {
    const char* text;
    bool accepted;
    std::vector<os::model::LayoutMember> members;  // the end member left out
};

std::string describe(const os::model::VertexLayout& layout) {
    std::ostringstream out;
    for (const os::model::LayoutMember& member : layout) {
        out << member.name << ":" << static_cast<int>(member.type) << "x" << member.count << "@"
            << member.byte_offset << " ";
    }
    return out.str();
}

TEST(GrannyMeshBuilderTest, KitLayoutsNameTheSlotsInByteOrder) {
    const LayoutCase cases[] = {
        {"vertex<f32,3>|tex_coord<f32,2>|bone_weights<u16,2>|bone_indices<u16,2>",
         true,
         {{MemberType::Real32, "Position", 3, 0},
          {MemberType::Real32, "TextureCoordinates0", 2, 12},
          {MemberType::NormalUInt16, "BoneWeights", 2, 20},
          {MemberType::UInt16, "BoneIndices", 2, 24}}},
        {"color<u8,4>|vertex<f32,3>|normal<i16,3>|tex_coord2<u32,2>|point_size<f32,1>|bone_weights<u8,2>|"
         "bone_indices<u8,2>",
         true,
         {{MemberType::NormalUInt8, "DiffuseColor0", 4, 0},
          {MemberType::Real32, "Position", 3, 4},
          {MemberType::Int16, "Normal", 3, 16},
          {MemberType::UInt32, "TextureCoordinates1", 2, 22},
          {MemberType::Real32, "padding", 1, 30},
          {MemberType::NormalUInt8, "BoneWeights", 2, 34},
          {MemberType::UInt8, "BoneIndices", 2, 36}}},
        {"vertex<i8,3>|color<i32,4>|tex_coord<u16,2>",
         true,
         {{MemberType::Int8, "Position", 3, 0},
          {MemberType::Int32, "DiffuseColor0", 4, 3},
          {MemberType::UInt16, "TextureCoordinates0", 2, 19}}},
        {"tex_coord<f32,2>|normal<f32,3>", false, {}},
        {"vertex<f32,3>|normal<f64,3>", false, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.text);
        os::model::VertexLayout layout = {{MemberType::Real32, "stale", 1, 0}};
        ASSERT_EQ(GrannyMeshBuilder::makeKitVertexLayout(VertexDescription::fromString(c.text), layout),
                  c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(layout.empty());
            continue;
        }
        os::model::VertexLayout expected = c.members;
        expected.push_back({MemberType::End, "", 0, 2147483647});
        ASSERT_EQ(layout.size(), expected.size()) << describe(layout);
        for (std::size_t m = 0; m < layout.size(); ++m) {
            EXPECT_EQ(layout[m].type, expected[m].type) << m;
            EXPECT_STREQ(layout[m].name, expected[m].name) << m;
            EXPECT_EQ(layout[m].count, expected[m].count) << m;
            EXPECT_EQ(layout[m].byte_offset, expected[m].byte_offset) << m;
        }
    }
}

// A skinned glTF converted by the build tool: the deformable buffer holds its vertices in the default
// layout as numpy reads them from the glTF (texture v turned over, the two heaviest weights scaled to
// sum to one, in sixteen bits), and its indices as the glTF lists them.
TEST(GrannyMeshBuilderTest, ASkinnedMeshLiesInTheDefaultLayoutAsTheGltfHasIt) {
    const kr::test::TempDir dir;
    const std::string script = std::string(kr::test::sourceDir()) + "/tests/engine/models/posed_models.py";
    const std::string python =
        kr::test::shellQuote(kr::test::pythonPath()) + " " + kr::test::shellQuote(script);
    ASSERT_EQ(kr::test::runCommand(python + " write " + kr::test::shellQuote(dir.path())).exit_code, 0);
    const kr::test::ProcessResult listed =
        kr::test::runCommand(python + " vertices " + kr::test::shellQuote(dir.file("figure.gltf")) + " 0");
    ASSERT_EQ(listed.exit_code, 0) << listed.output;
    const auto converted =
        kr::tools::GltfConverter::convertFile(dir.file("figure.gltf"), os::model::FileEncoding::Deflated);
    ASSERT_TRUE(converted.ok) << converted.error;
    Built built;
    built.file = fileOf(converted.file);
    ASSERT_NE(built.file, nullptr);
    built.skeleton = built.file->getSkeletonResource(*built.file->getModels().at(0));
    ASSERT_NE(built.skeleton, nullptr);
    built.source = built.skeleton->getMeshSource(SkeletonResource::defaultVertexDescription());
    ASSERT_NE(built.source, nullptr);
    EXPECT_EQ(built.source->getDeformableVertexDescription(), SkeletonResource::defaultVertexDescription());
    const std::vector<std::uint8_t> bytes =
        storeOf<std::uint8_t>(built.source->getDeformableBuffers().vertices);

    std::istringstream expected(listed.output);
    std::vector<std::vector<double>> vertices;
    std::string line;
    while (std::getline(expected, line)) {
        std::istringstream fields(line);
        std::vector<double> values;
        double value = 0;
        while (fields >> value) {
            values.push_back(value);
        }
        vertices.push_back(values);
    }
    ASSERT_GE(vertices.size(), 2U);
    const std::vector<double> indices = vertices.back();
    vertices.pop_back();
    ASSERT_EQ(bytes.size(), vertices.size() * 28);
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        SCOPED_TRACE("vertex " + std::to_string(v));
        ASSERT_EQ(vertices[v].size(), 9U);
        float floats[5];
        std::uint16_t shorts[4];
        std::memcpy(floats, bytes.data() + v * 28, sizeof floats);
        std::memcpy(shorts, bytes.data() + v * 28 + 20, sizeof shorts);
        for (int c = 0; c < 5; ++c) {
            EXPECT_FLOAT_EQ(floats[c], static_cast<float>(vertices[v][static_cast<std::size_t>(c)])) << c;
        }
        EXPECT_EQ(shorts[0] + shorts[1], 65535) << "the weights sum to one";
        for (int k = 0; k < 2; ++k) {
            const double weight = vertices[v][static_cast<std::size_t>(6 + 2 * k)];
            EXPECT_NEAR(shorts[k], weight * 65535, 1.0) << k;
            if (weight > 0) {
                EXPECT_EQ(shorts[2 + k], vertices[v][static_cast<std::size_t>(5 + 2 * k)]) << k;
            }
        }
    }
    const std::vector<std::uint16_t> stored =
        storeOf<std::uint16_t>(built.source->getDeformableBuffers().indices);
    ASSERT_EQ(stored.size(), indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        EXPECT_EQ(stored[i], indices[i]) << i;
    }
    EXPECT_EQ(built.source->getRigidBuffers().vertices, nullptr) << "the model has no rigid mesh";
}

// Each mesh's indices are raised by the vertices of the meshes before it in its pair, and its range
// starts where the previous one ends.
TEST(GrannyMeshBuilderTest, IndicesFollowTheVerticesBeforeThem) {
    pb::ModelFile message = kr::test::chainModelFile({"Root", "Arm"});
    kr::test::addModelMesh(message, "four", 4, {"Root"});
    kr::test::addModelMesh(message, "skinned", 3, {"Root", "Arm"});
    kr::test::addModelMesh(message, "six", 6, {"Arm"});
    const Built built = buildSource(message, SkeletonResource::defaultVertexDescription());
    ASSERT_NE(built.source, nullptr);
    EXPECT_EQ(storeOf<std::uint16_t>(built.source->getRigidBuffers().indices),
              (std::vector<std::uint16_t>{0, 1, 2, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(storeOf<std::uint16_t>(built.source->getDeformableBuffers().indices),
              (std::vector<std::uint16_t>{0, 1, 2}));
    const auto& records = built.source->getMeshRecords();
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].range.indexCount, 3U);
    EXPECT_EQ(records[0].range.firstIndexOffset, 0U);
    EXPECT_EQ(records[1].range.indexCount, 3U);
    EXPECT_EQ(records[1].range.firstIndexOffset, 0U) << "first of the deformable pair";
    EXPECT_EQ(records[2].range.indexCount, 6U);
    EXPECT_EQ(records[2].range.firstIndexOffset, 6U) << "three indices of two bytes";
    // Positions (v, v % 2, 0) of each mesh, one after the other: vertex 4 is the second mesh's first.
    const std::vector<float> rigid = storeOf<float>(built.source->getRigidBuffers().vertices);
    ASSERT_EQ(rigid.size(), 10U * 5);
    EXPECT_EQ(built.source->getRigidVertexDescription().getStride(), 20U);
    EXPECT_FLOAT_EQ(rigid[3 * 5 + 0], 3.0F);
    EXPECT_FLOAT_EQ(rigid[4 * 5 + 0], 0.0F);
    EXPECT_FLOAT_EQ(rigid[9 * 5 + 0], 5.0F);
    EXPECT_FLOAT_EQ(rigid[9 * 5 + 1], 1.0F);
}

struct IndexSizeCase {
    std::vector<int> rigid;
    std::vector<int> deformable;
    int rigidSize;
    int deformableSize;
};

// Two-byte indices below 65,536 vertices in a pair, four from there on, for each pair apart.
TEST(GrannyMeshBuilderTest, EachPairTakesTheIndexSizeOfItsVertices) {
    const IndexSizeCase cases[] = {
        {{65535}, {}, 2, 0},
        {{65536}, {}, 4, 0},
        {{60000, 10000}, {1000}, 4, 2},
        {{30}, {40000, 30000}, 2, 4},
    };
    for (const IndexSizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rigid.front()));
        pb::ModelFile message = kr::test::chainModelFile({"Root", "Arm"});
        int n = 0;
        for (const int vertices : c.rigid) {
            kr::test::addModelMesh(message, "rigid" + std::to_string(n++), vertices, {"Root"});
        }
        for (const int vertices : c.deformable) {
            kr::test::addModelMesh(message, "deformable" + std::to_string(n++), vertices, {"Root", "Arm"});
        }
        const Built built = buildSource(message, SkeletonResource::defaultVertexDescription());
        ASSERT_NE(built.source, nullptr);
        for (const auto& [sizes, pair, size] :
             {std::tuple{&c.rigid, &built.source->getRigidBuffers(), c.rigidSize},
              std::tuple{&c.deformable, &built.source->getDeformableBuffers(), c.deformableSize}}) {
            if (size == 0) {
                EXPECT_EQ(pair->indices, nullptr);
                continue;
            }
            EXPECT_EQ(pair->indexSize, size);
            std::size_t indices = 0;
            int lastBase = 0;
            int base = 0;
            for (const int vertices : *sizes) {
                indices += static_cast<std::size_t>(vertices / 3 * 3);
                lastBase = base;
                base += vertices;
            }
            const auto* store = recording(pair->indices);
            ASSERT_NE(store, nullptr);
            ASSERT_EQ(store->store().size(), indices * static_cast<std::size_t>(size));
            // The last index names the last mesh's last whole-triangle vertex, above the vertices before it.
            const int last = lastBase + sizes->back() / 3 * 3 - 1;
            if (size == 4) {
                EXPECT_EQ(store->storeAs<std::uint32_t>().back(), static_cast<std::uint32_t>(last));
            } else {
                EXPECT_EQ(store->storeAs<std::uint16_t>().back(), static_cast<std::uint16_t>(last));
            }
        }
    }
}

// A mesh lying in a plane of constant z still gets a box with depth; the others get their extent.
TEST(GrannyMeshBuilderTest, FlatMeshesGetABoxWithDepth) {
    pb::ModelFile message = kr::test::chainModelFile({"Root"});
    pb::Mesh* flat = kr::test::addModelMesh(message, "flat", 3, {"Root"});
    pb::Mesh* deep = kr::test::addModelMesh(message, "deep", 3, {"Root"});
    for (int v = 0; v < 3; ++v) {
        flat->set_positions(v * 3 + 2, 2.0F);
        deep->set_positions(v * 3 + 2, static_cast<float>(v));
    }
    const Built built = buildSource(message, VertexDescription::predefinedVertexTexCoords());
    ASSERT_NE(built.source, nullptr);
    const engine::BoundingBox& box = built.source->getMeshRecords().at(0).range.box;
    EXPECT_EQ(box.min, (Vector3<float>{0.0F, 0.0F, 2.0F - 0.000005F}));
    EXPECT_EQ(box.max, (Vector3<float>{2.0F, 1.0F, 2.0F + 0.000005F}));
    EXPECT_NEAR(box.min.z, 1.999995F, 1e-7F);
    const engine::BoundingBox& other = built.source->getMeshRecords().at(1).range.box;
    EXPECT_EQ(other.min, (Vector3<float>{0.0F, 0.0F, 0.0F}));
    EXPECT_EQ(other.max, (Vector3<float>{2.0F, 1.0F, 2.0F}));
}

struct ColorCase {
    const char* layout;
    std::vector<std::uint8_t> firstVertexColor;  // bytes after the position
};

// A mesh source makes colours of four components opaque, whatever alpha the mesh gives; others stay.
TEST(GrannyMeshBuilderTest, MeshSourcesMakeColorsOfFourComponentsOpaque) {
    pb::ModelFile message = kr::test::chainModelFile({"Root"});
    pb::Mesh* mesh = kr::test::addModelMesh(message, "tinted", 3, {"Root"});
    for (int v = 0; v < 3; ++v) {
        for (const float c : {0.2F, 0.4F, 0.6F, 0.5F}) {
            mesh->add_colors(c);
        }
    }
    const float one = 1.0F;
    std::vector<std::uint8_t> opaqueFloats(4);
    std::memcpy(opaqueFloats.data(), &one, 4);
    const ColorCase cases[] = {
        {"vertex<f32,3>|color<u8,4>", {51, 102, 153, 255}},
        {"vertex<f32,3>|color<u8,3>", {51, 102, 153}},
        {"vertex<f32,3>|color<f32,4>", opaqueFloats},  // the fourth float
        // Sixteen-bit colours keep the alpha they were given: 0.5 of 65,535, rounded.
        {"vertex<f32,3>|color<u16,4>", {0x33, 0x33, 0x66, 0x66, 0x99, 0x99, 0x00, 0x80}},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.layout);
        const Built built = buildSource(message, VertexDescription::fromString(c.layout));
        ASSERT_NE(built.source, nullptr);
        const std::vector<std::uint8_t> bytes =
            storeOf<std::uint8_t>(built.source->getRigidBuffers().vertices);
        const std::uint32_t stride = built.source->getRigidVertexDescription().getStride();
        ASSERT_EQ(bytes.size(), 3U * stride);
        const std::size_t from = std::string(c.layout).find("f32,4") != std::string::npos ? 12 + 12 : 12;
        const std::vector<std::uint8_t> color(
            bytes.begin() + static_cast<long>(from),
            bytes.begin() + static_cast<long>(from + c.firstVertexColor.size()));
        EXPECT_EQ(color, c.firstVertexColor);
    }
}

// Models whose meshes are all of one kind make the buffers of that kind only.
TEST(GrannyMeshBuilderTest, OnlyTheKindsAModelHasGetBuffers) {
    pb::ModelFile rigid = kr::test::chainModelFile({"Root", "Arm"});
    kr::test::addModelMesh(rigid, "a", 3, {"Root"});
    kr::test::addModelMesh(rigid, "b", 3, {"Arm"});
    const Built allRigid = buildSource(rigid, SkeletonResource::defaultVertexDescription());
    ASSERT_NE(allRigid.source, nullptr);
    EXPECT_NE(allRigid.source->getRigidBuffers().vertices, nullptr);
    EXPECT_EQ(allRigid.source->getDeformableBuffers().vertices, nullptr);
    EXPECT_EQ(allRigid.source->getDeformableBuffers().indices, nullptr);

    pb::ModelFile deformable = kr::test::chainModelFile({"Root", "Arm"});
    kr::test::addModelMesh(deformable, "a", 3, {"Root", "Arm"});
    const Built allDeformable = buildSource(deformable, SkeletonResource::defaultVertexDescription());
    ASSERT_NE(allDeformable.source, nullptr);
    EXPECT_EQ(allDeformable.source->getRigidBuffers().vertices, nullptr);
    EXPECT_NE(allDeformable.source->getDeformableBuffers().vertices, nullptr);
}

// Layouts that cannot hold their own elements are refused with a message and build nothing; without a
// vertex element the builder refuses silently, as the kit layout cannot be made.
TEST(GrannyMeshBuilderTest, LayoutsThatCannotHoldTheirElementsAreRefused) {
    pb::ModelFile message = kr::test::chainModelFile({"Root"});
    kr::test::addModelMesh(message, "a", 3, {"Root"});
    VertexDescription strideZero = VertexDescription::predefinedVertexTexCoords();
    strideZero.setStride(0);
    VertexDescription tooShort = VertexDescription::predefinedVertexTexCoords();
    tooShort.setStride(16);
    for (const VertexDescription& layout : {strideZero, tooShort}) {
        SCOPED_TRACE(layout.getStride());
        dbg::PrintCapture capture;
        const Built built = buildSource(message, layout);
        ASSERT_NE(built.source, nullptr) << "the source exists, empty";
        EXPECT_EQ(built.source->getRigidBuffers().vertices, nullptr);
        EXPECT_EQ(built.source->getMeshRecords().size(), 1U) << "every mesh keeps a record";
        EXPECT_EQ(
            capture.messages(),
            (std::vector<std::string>{"GrannyMeshBuilder::buildMeshSource - WARNING - a layout of stride " +
                                      std::to_string(layout.getStride()) + " does not hold its elements"}));
    }
    EXPECT_FALSE(GrannyMeshBuilder::layoutHoldsItsElements(VertexDescription()));
    EXPECT_TRUE(GrannyMeshBuilder::layoutHoldsItsElements(SkeletonResource::defaultVertexDescription()));
}

// A mesh of the record that the kit model it is built from lacks (a file read again that changed) keeps
// an empty range; the meshes found fill the pair as if it were not there.
TEST(GrannyMeshBuilderTest, AMeshTheKitModelLacksKeepsAnEmptyRange) {
    pb::ModelFile message = kr::test::chainModelFile({"Root"});
    kr::test::addModelMesh(message, "gone", 3, {"Root"});
    kr::test::addModelMesh(message, "kept", 6, {"Root"});
    const Built built = buildSource(message, VertexDescription::predefinedVertexTexCoords());
    ASSERT_NE(built.source, nullptr);

    pb::ModelFile changed = kr::test::chainModelFile({"Root"});
    kr::test::addModelMesh(changed, "kept", 6, {"Root"});
    const auto other = fileOf(changed);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(GrannyMeshBuilder::buildMeshSource(*built.skeleton, *built.source,
                                                   other->getFileInfo().models.at(0),
                                                   VertexDescription::predefinedVertexTexCoords()));
    const auto& records = built.source->getMeshRecords();
    EXPECT_EQ(records[0].range.indexCount, 0U);
    EXPECT_EQ(records[1].range.indexCount, 6U);
    EXPECT_EQ(records[1].range.firstIndexOffset, 0U);
    // The pair keeps its larger store and is written from its start.
    const std::vector<std::uint16_t> indices =
        storeOf<std::uint16_t>(built.source->getRigidBuffers().indices);
    ASSERT_GE(indices.size(), 6U);
    EXPECT_EQ(std::vector<std::uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
