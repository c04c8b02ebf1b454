#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/models/GrannyFileResource.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/models/SkeletonResource.h"
#include "os/model/File.h"
#include "os/model/LocalPose.h"
#include "os/model/WorldPose.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/ModelFiles.h"
#include "tests/support/RecordingMeshBuffer.h"
#include "tests/support/TempDir.h"

namespace {

namespace pb = kr::test::modelpb;
using engine::GrannyFileResource;
using engine::SkeletonResource;
using engine::URI;
using engine::VertexDescription;

// A file resource of the message; with a folder, the file is written there and read from it, as the
// loader reads files, so that it can be read again once its mesh data is gone.
std::shared_ptr<GrannyFileResource> fileOf(const pb::ModelFile& message,
                                           const kr::test::TempDir* dir = nullptr,
                                           const std::string& mount = "") {
    const std::string bytes = kr::test::encodeModelFile(message);
    auto kit = os::model::File::read(bytes.data(), bytes.size());
    EXPECT_NE(kit, nullptr);
    auto file = std::make_shared<GrannyFileResource>(std::move(kit), nullptr);
    if (dir != nullptr) {
        dir->write("model.gr2", bytes);
        EXPECT_TRUE(kr::test::FolderArchonDb::mountFolder(mount, dir->path()));
        file->setSourceUri(URI(mount, "model.gr2"));
        file->setResourceUri(URI(mount, "model.gr2"));
    }
    EXPECT_TRUE(file->buildMetadata());
    return file;
}

pb::ModelFile twoMeshModel() {
    pb::ModelFile message = kr::test::chainModelFile({"Root", "Arm", "Hand"});
    kr::test::addModelMesh(message, "skin", 6, {"Root", "Arm"});
    kr::test::addModelMesh(message, "stone", 3, {"Hand"});
    return message;
}

// Equal layouts share one source, also when asked for through another object; other layouts get
// sources of their own, cached in the order they were first asked for; a layout whose source died gets
// a new one in its old cache entry.
TEST(SkeletonResourceTest, MeshSourcesAreSharedPerLayout) {
    const auto file = fileOf(twoMeshModel());
    const auto skeleton = file->getSkeletonResource(*file->getModels().at(0));
    ASSERT_NE(skeleton, nullptr);
    auto first = skeleton->getMeshSource(SkeletonResource::defaultVertexDescription());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getSkeleton(), skeleton.get());
    EXPECT_EQ(first->getVertexDescription(), SkeletonResource::defaultVertexDescription());
    EXPECT_TRUE(first->hasDependency(skeleton)) << "the source keeps its skeleton alive";
    EXPECT_EQ(skeleton->getMeshSource(SkeletonResource::defaultVertexDescription()), first);
    const VertexDescription parsed = VertexDescription::fromString(
        "vertex<f32,3>|tex_coord<f32,2>|bone_weights<u16,2>|bone_indices<u16,2>");
    EXPECT_EQ(skeleton->getMeshSource(parsed), first);

    const VertexDescription other = VertexDescription::predefinedVertexTexCoords();
    auto second = skeleton->getMeshSource(other);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(skeleton->meshSourceCacheSize(), 2U);

    const std::int32_t oldId = first->getId();
    first.reset();
    const auto remade = skeleton->getMeshSource(SkeletonResource::defaultVertexDescription());
    ASSERT_NE(remade, nullptr);
    EXPECT_GT(remade->getId(), oldId);
    EXPECT_EQ(skeleton->meshSourceCacheSize(), 2U) << "the expired entry is reused";
    EXPECT_EQ(skeleton->getMeshSource(other), second);
    EXPECT_EQ(skeleton->getFileResource(), file);
}

TEST(SkeletonResourceTest, AModelWithoutMeshesHasNoMeshSource) {
    const auto file = fileOf(kr::test::chainModelFile({"Root"}));
    const auto skeleton = file->getSkeletonResource(*file->getModels().at(0));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->getMeshSource(SkeletonResource::defaultVertexDescription()), nullptr);
    EXPECT_EQ(skeleton->meshSourceCacheSize(), 0U);
}

// The first mesh source tells the file its model is built, which lets a file of one model free its
// mesh data; later sources read the file again and hold the same bytes. A skeleton told not to report
// leaves the data.
TEST(SkeletonResourceTest, BuildingAMeshSourceReportsTheModelToItsFile) {
    const kr::test::TempDir dir;
    const auto file = fileOf(twoMeshModel(), &dir, "skeletonreport");
    const auto skeleton = file->getSkeletonResource(*file->getModels().at(0));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->getURI(), URI("skeletonreport", "model.gr2"));
    EXPECT_TRUE(skeleton->getReleaseFileMeshData());
    const auto first = skeleton->getMeshSource(SkeletonResource::defaultVertexDescription());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(file->isMeshDataReleased());
    EXPECT_TRUE(file->getFile()->isSectionFreed(3));

    VertexDescription padded = SkeletonResource::defaultVertexDescription();
    padded.setStride(32);
    const auto second = skeleton->getMeshSource(padded);
    ASSERT_NE(second, nullptr);
    const auto indicesOf = [](const engine::MeshBufferPair& pair) {
        const auto* store = kr::test::RecordingMeshBuffer::fast_cast(pair.indices);
        return store != nullptr ? store->store() : std::vector<std::uint8_t>{};
    };
    EXPECT_EQ(indicesOf(second->getRigidBuffers()), indicesOf(first->getRigidBuffers()));
    EXPECT_EQ(indicesOf(second->getDeformableBuffers()), indicesOf(first->getDeformableBuffers()));
    EXPECT_FALSE(indicesOf(second->getDeformableBuffers()).empty());
    const auto* vertices = kr::test::RecordingMeshBuffer::fast_cast(second->getDeformableBuffers().vertices);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices->store().size(), 6U * 32);

    const auto keeping = fileOf(twoMeshModel(), &dir, "skeletonkeep");
    const auto kept = keeping->getSkeletonResource(*keeping->getModels().at(0));
    ASSERT_NE(kept, nullptr);
    kept->setReleaseFileMeshData(false);
    EXPECT_NE(kept->getMeshSource(SkeletonResource::defaultVertexDescription()), nullptr);
    EXPECT_FALSE(keeping->isMeshDataReleased());
}

// The rest pose is the skeleton's rest transforms chained to the root (each bone of the chain one unit
// above its parent), made once; a scratch pose too small for the skeleton is not written.
TEST(SkeletonResourceTest, TheRestWorldPoseIsMadeOnceFromTheRestTransforms) {
    const auto file = fileOf(twoMeshModel());
    const auto skeleton = file->getSkeletonResource(*file->getModels().at(0));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->getRestWorldPose(), nullptr);
    os::model::LocalPose small(1);
    small.boneTransform(0)->position = {7, 7, 7};
    skeleton->ensureRestWorldPose(&small);
    const os::model::WorldPose* pose = skeleton->getRestWorldPose();
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(small.boneTransform(0)->position, (std::array<float, 3>{7, 7, 7}));
    ASSERT_EQ(pose->boneCount(), 3);
    for (int b = 0; b < 3; ++b) {
        const os::model::Matrix4x4& world = pose->worldMatrices()[static_cast<std::size_t>(b)];
        EXPECT_FLOAT_EQ(world[12], 0.0F) << b;
        EXPECT_FLOAT_EQ(world[13], static_cast<float>(b)) << b;
        EXPECT_FLOAT_EQ(world[14], 0.0F) << b;
        // Bound in the rest pose: the composite is the identity.
        EXPECT_EQ(pose->composites()[static_cast<std::size_t>(b)], os::model::identityMatrix()) << b;
    }
    os::model::LocalPose scratch(3);
    skeleton->ensureRestWorldPose(&scratch);
    EXPECT_EQ(skeleton->getRestWorldPose(), pose) << "made once";
    EXPECT_EQ(scratch.boneTransform(2)->position, (std::array<float, 3>{0, 0, 0})) << "nothing sampled";

    const auto other = fileOf(twoMeshModel());
    const auto second = other->getSkeletonResource(*other->getModels().at(0));
    second->ensureRestWorldPose(&scratch);
    EXPECT_EQ(scratch.boneTransform(2)->position, (std::array<float, 3>{0, 1, 0})) << "sampled through it";
    EXPECT_EQ(second->getRestWorldPose()->worldMatrices()[2], pose->worldMatrices()[2]);
}

// The file's cache: one living skeleton per model; a new one once the last holder let go.
TEST(SkeletonResourceTest, TheFileKeepsOneLivingSkeletonPerModel) {
    pb::ModelFile message = twoMeshModel();
    *message.add_models() = message.models(0);
    message.mutable_models(1)->set_name("second");
    const auto file = fileOf(message);
    ASSERT_EQ(file->getModels().size(), 2U);
    auto first = file->getSkeletonResource(*file->getModels()[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(file->getSkeletonResource(first->getModel()), first) << "found through the copy of its record";
    const auto second = file->getSkeletonResource(*file->getModels()[1]);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->hasDependency(file));
    EXPECT_EQ(first->getFile(), file.get());
    EXPECT_NE(first->getModel().meshes.at(0).binding, file->getModels()[0]->meshes.at(0).binding)
        << "the copy binds its meshes itself";
    const std::int32_t id = first->getId();
    first.reset();
    const auto again = file->getSkeletonResource(*file->getModels()[0]);
    ASSERT_NE(again, nullptr);
    EXPECT_GT(again->getId(), id);

    engine::GrannyModel stranger;
    EXPECT_EQ(file->getSkeletonResource(stranger), nullptr);
}

}  // namespace
