#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/model/Mesh.h"
#include "os/model/MeshBinding.h"
#include "os/model/Skeleton.h"

namespace {

using os::model::MemberType;
using os::model::Mesh;
using os::model::VertexLayout;

// Two vertices with every attribute, weighted to two bone bindings.
Mesh weightedMesh() {
    Mesh mesh;
    mesh.name = "weighted";
    mesh.vertex_count = 2;
    mesh.vertices.positions = {1.5f, -2, 3, 4, 5, 6};
    mesh.vertices.normals = {0, 0, 1, 0, -1, 0};
    mesh.vertices.colors = {1, 0.5f, 0, 1, 0, 0, 1, 0.25f};
    mesh.vertices.uv0 = {0.25f, 0.75f, 1, 0};
    mesh.vertices.influences = 2;
    mesh.vertices.bone_indices = {1, 0, 0, 1};
    mesh.vertices.bone_weights = {0.75f, 0.25f, 1, 0};
    mesh.bone_bindings = {{"a"}, {"b"}};
    mesh.indices = {0, 1, 1};
    mesh.index_count = 3;
    return mesh;
}

template <class T>
T at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST(MeshTest, CopiesVerticesConvertedToTheLayout) {
    const Mesh mesh = weightedMesh();
    // 32 bytes a vertex: position f32 x 3 at 0, normal i16 x 3 at 12, colour normal u8 x 4 at 18,
    // uv f32 x 2 at 22 (unaligned on purpose), weights normal u16 x 2 at 30... the stride leaves room.
    const VertexLayout layout = {
        {MemberType::Real32, os::model::kPositionMember, 3, 0},
        {MemberType::Int16, os::model::kNormalMember, 3, 12},
        {MemberType::NormalUInt8, os::model::kDiffuseColorMember, 4, 18},
        {MemberType::Real32, os::model::kTextureCoordinates0Member, 2, 22},
        {MemberType::NormalUInt16, os::model::kBoneWeightsMember, 2, 30},
        {MemberType::UInt8, os::model::kBoneIndicesMember, 3, 34},
        {MemberType::Real32, "padding", 1, 37},
        {MemberType::End, "", 0, 2147483647},
    };
    const std::size_t stride = 41;
    std::vector<std::uint8_t> bytes(stride * 2, 0xAB);
    ASSERT_TRUE(mesh.copyVertices(layout, stride, bytes.data(), bytes.size()));
    EXPECT_EQ(at<float>(bytes, 0), 1.5f);
    EXPECT_EQ(at<float>(bytes, 4), -2.0f);
    EXPECT_EQ(at<float>(bytes, stride + 8), 6.0f);
    EXPECT_EQ(at<std::int16_t>(bytes, 16), 1);
    EXPECT_EQ(at<std::int16_t>(bytes, stride + 14), -1);
    EXPECT_EQ(bytes[18], 255);
    EXPECT_EQ(bytes[19], 128);  // 0.5 * 255 = 127.5, to the nearest even
    EXPECT_EQ(bytes[stride + 21], 64);
    EXPECT_EQ(at<float>(bytes, 26), 0.75f);
    EXPECT_EQ(at<std::uint16_t>(bytes, 30), 49151);  // 0.75 * 65535
    EXPECT_EQ(at<std::uint16_t>(bytes, 32), 16384);
    EXPECT_EQ(bytes[34], 1);
    EXPECT_EQ(bytes[35], 0);
    EXPECT_EQ(bytes[36], 0);  // a third index the mesh does not have
    EXPECT_EQ(bytes[stride + 35], 1);
    EXPECT_EQ(at<float>(bytes, 37), 0.0f);
}

TEST(MeshTest, FillsWhatTheMeshLacks) {
    Mesh rigid;
    rigid.vertex_count = 1;
    rigid.vertices.positions = {1, 2, 3};
    rigid.bone_bindings = {{"a"}};
    const VertexLayout layout = {
        {MemberType::NormalUInt8, os::model::kDiffuseColorMember, 4, 0},
        {MemberType::Real32, os::model::kBoneWeightsMember, 2, 4},
        {MemberType::UInt16, os::model::kBoneIndicesMember, 2, 12},
        {MemberType::Real32, os::model::kNormalMember, 1, 16},
    };
    std::vector<std::uint8_t> bytes(20, 0xAB);
    ASSERT_TRUE(rigid.copyVertices(layout, 20, bytes.data(), bytes.size()));
    EXPECT_EQ(at<std::uint32_t>(bytes, 0), 0xFFFFFFFFu) << "white";
    EXPECT_EQ(at<float>(bytes, 4), 1.0f) << "all weight on the one bone";
    EXPECT_EQ(at<float>(bytes, 8), 0.0f);
    EXPECT_EQ(at<std::uint16_t>(bytes, 12), 0);
    EXPECT_EQ(at<float>(bytes, 16), 0.0f);
}

TEST(MeshTest, RefusesCopiesThatDoNotFit) {
    const Mesh mesh = weightedMesh();
    const VertexLayout position = {{MemberType::Real32, os::model::kPositionMember, 3, 0}};
    std::vector<std::uint8_t> bytes(64);
    EXPECT_FALSE(mesh.copyVertices(position, 12, bytes.data(), 23)) << "destination too small";
    EXPECT_FALSE(mesh.copyVertices(position, 11, bytes.data(), bytes.size())) << "member past the stride";
    EXPECT_FALSE(mesh.copyVertices({{MemberType::Real32, os::model::kPositionMember, 0, 0}}, 12, bytes.data(),
                                   bytes.size()))
        << "no components";
    EXPECT_FALSE(mesh.copyVertices({{MemberType::Real32, os::model::kPositionMember, 3, -4}}, 12,
                                   bytes.data(), bytes.size()));
    EXPECT_TRUE(mesh.copyVertices(position, 12, bytes.data(), 24));

    std::vector<std::uint8_t> indices(12);
    EXPECT_FALSE(mesh.copyIndices(2, indices.data(), 5));
    EXPECT_FALSE(mesh.copyIndices(3, indices.data(), indices.size()));
    ASSERT_TRUE(mesh.copyIndices(2, indices.data(), 6));
    EXPECT_EQ(at<std::uint16_t>(indices, 2), 1);
    ASSERT_TRUE(mesh.copyIndices(4, indices.data(), 12));
    EXPECT_EQ(at<std::uint32_t>(indices, 8), 1u);
    Mesh large = mesh;
    large.indices = {0, 70000, 1};
    EXPECT_FALSE(large.copyIndices(2, indices.data(), indices.size())) << "an index past 16 bits";
    EXPECT_TRUE(large.copyIndices(4, indices.data(), indices.size()));
}

TEST(MeshTest, NormalizesWeightsToOne) {
    struct Case {
        std::string name;
        MemberType type;
        std::vector<double> weights;  // two a vertex, in the member's units
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"reals", MemberType::Real32, {1, 3, 0, 0, 0.5, 0.5}, {0.25, 0.75, 1, 0, 0.5, 0.5}},
        {"16-bit", MemberType::NormalUInt16, {100, 100, 0, 0, 1, 2}, {32767, 32768, 65535, 0, 21845, 43690}},
        {"8-bit", MemberType::NormalUInt8, {1, 1, 10, 20, 0, 255}, {127, 128, 85, 170, 0, 255}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const int size = os::model::memberTypeSize(test.type);
        const VertexLayout layout = {{MemberType::Real32, os::model::kPositionMember, 1, 0},
                                     {test.type, os::model::kBoneWeightsMember, 2, 4}};
        const std::size_t stride = 4 + 2 * static_cast<std::size_t>(size);
        std::vector<std::uint8_t> bytes(stride * 3);
        for (std::size_t i = 0; i < test.weights.size(); ++i) {
            std::uint8_t* place =
                bytes.data() + (i / 2) * stride + 4 + (i % 2) * static_cast<std::size_t>(size);
            if (test.type == MemberType::Real32) {
                const auto value = static_cast<float>(test.weights[i]);
                std::memcpy(place, &value, 4);
            } else if (size == 2) {
                const auto value = static_cast<std::uint16_t>(test.weights[i]);
                std::memcpy(place, &value, 2);
            } else {
                *place = static_cast<std::uint8_t>(test.weights[i]);
            }
        }
        ASSERT_TRUE(os::model::normalizeBoneWeights(3, layout, stride, bytes.data(), bytes.size()));
        for (std::size_t i = 0; i < test.expected.size(); ++i) {
            const std::uint8_t* place =
                bytes.data() + (i / 2) * stride + 4 + (i % 2) * static_cast<std::size_t>(size);
            double value = 0;
            if (test.type == MemberType::Real32) {
                value = at<float>(bytes, static_cast<std::size_t>(place - bytes.data()));
            } else if (size == 2) {
                value = at<std::uint16_t>(bytes, static_cast<std::size_t>(place - bytes.data()));
            } else {
                value = *place;
            }
            EXPECT_NEAR(value, test.expected[i], 1e-6) << "weight " << i;
        }
    }
    std::vector<std::uint8_t> bytes(16);
    EXPECT_FALSE(os::model::normalizeBoneWeights(1, {{MemberType::Real32, os::model::kPositionMember, 3, 0}},
                                                 12, bytes.data(), bytes.size()))
        << "no weights";
    EXPECT_FALSE(os::model::normalizeBoneWeights(
        3, {{MemberType::Real32, os::model::kBoneWeightsMember, 2, 0}}, 8, bytes.data(), bytes.size()))
        << "more vertices than bytes";
}

TEST(MeshTest, BindingsFindTheirBonesByName) {
    const Mesh mesh = weightedMesh();
    os::model::Skeleton skeleton;
    skeleton.bones.resize(3);
    skeleton.bones[0].name = "b";
    skeleton.bones[1].name = "x";
    skeleton.bones[2].name = "a";
    os::model::Skeleton other;
    other.bones.resize(1);
    other.bones[0].name = "a";
    const os::model::MeshBinding binding(mesh, skeleton, skeleton);
    EXPECT_EQ(binding.boneCount(), 2);
    EXPECT_EQ(std::vector<int>(binding.toBoneIndices().begin(), binding.toBoneIndices().end()),
              (std::vector<int>{2, 0}));
    const os::model::MeshBinding partial(mesh, skeleton, other);
    EXPECT_EQ(std::vector<int>(partial.toBoneIndices().begin(), partial.toBoneIndices().end()),
              (std::vector<int>{0, -1}));
    EXPECT_FALSE(mesh.isRigid());
}

}  // namespace
