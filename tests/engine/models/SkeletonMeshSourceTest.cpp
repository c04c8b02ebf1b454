#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/models/DeformableSkeletalMeshProxy.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/RigidSkeletalMeshProxy.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/models/SkeletonResource.h"
#include "os/model/File.h"
#include "tests/support/ModelFiles.h"
#include "tests/support/RecordingMeshBuffer.h"

namespace {

namespace pb = kr::test::modelpb;
using engine::GrannyFileResource;
using engine::SkeletonMeshSource;
using engine::SkeletonResource;
using engine::VertexDescription;

struct Fixture {
    std::shared_ptr<GrannyFileResource> file;
    std::shared_ptr<SkeletonResource> skeleton;
    std::shared_ptr<SkeletonMeshSource> source;
};

// Mesh 0 blends two bones, mesh 1 (after three vertices of mesh 0) lies on one.
Fixture make(const VertexDescription& layout) {
    pb::ModelFile message = kr::test::chainModelFile({"Root", "Arm"});
    kr::test::addModelMesh(message, "skin", 3, {"Root", "Arm"});
    kr::test::addModelMesh(message, "before", 3, {"Arm"});
    kr::test::addModelMesh(message, "stone", 6, {"Arm"});
    const std::string bytes = kr::test::encodeModelFile(message);
    Fixture f;
    f.file = std::make_shared<GrannyFileResource>(os::model::File::read(bytes.data(), bytes.size()), nullptr);
    EXPECT_TRUE(f.file->buildMetadata());
    f.skeleton = f.file->getSkeletonResource(*f.file->getModels().at(0));
    f.source = f.skeleton != nullptr ? f.skeleton->getMeshSource(layout) : nullptr;
    EXPECT_NE(f.source, nullptr);
    return f;
}

// A deformable mesh gets a deformable proxy in the layout as asked for, a rigid one a rigid proxy in the
// layout without bone elements; a living proxy is handed out again, a dead one made anew; every proxy's
// bounds are its record's box.
TEST(SkeletonMeshSourceTest, EachMeshGetsTheProxyOfItsKind) {
    const Fixture f = make(SkeletonResource::defaultVertexDescription());
    ASSERT_NE(f.source, nullptr);
    auto skin = f.source->getMeshProxy(0);
    const auto stone = f.source->getMeshProxy(2);
    ASSERT_TRUE(skin && stone);
    EXPECT_NE(engine::DeformableSkeletalMeshProxy::exact_cast(skin.get()), nullptr);
    EXPECT_NE(engine::RigidSkeletalMeshProxy::exact_cast(stone.get()), nullptr);
    EXPECT_EQ(skin->getVertexDescription(), SkeletonResource::defaultVertexDescription());
    EXPECT_EQ(stone->getVertexDescription(), VertexDescription::predefinedVertexTexCoords())
        << "vertex at 0, tex_coord at 12, stride 20";
    EXPECT_EQ(skin->getMeshEntry(), &f.skeleton->getModel().meshes[0]);
    EXPECT_EQ(stone->getMeshIndex(), 2);
    EXPECT_TRUE(stone->hasDependency(f.source));
    EXPECT_EQ(f.source->getMeshProxy(2), stone);
    const std::int32_t id = skin->getId();
    skin.reset();
    skin = f.source->getMeshProxy(0);
    ASSERT_NE(skin, nullptr);
    EXPECT_GT(skin->getId(), id);
    // Positions (v, v % 2, 0): the stone's six vertices span x 0 to 5, y 0 to 1, and are flat.
    const std::optional<engine::BoundingBox> bounds = stone->getBounds();
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(*bounds, f.source->getMeshRecord(2)->range.box);
    EXPECT_EQ(bounds->min.x, 0.0F);
    EXPECT_EQ(bounds->max.x, 5.0F);
    EXPECT_EQ(bounds->max.y, 1.0F);
    EXPECT_EQ(f.source->getMeshProxy(3), nullptr);
    EXPECT_EQ(f.source->getMeshProxy(-1), nullptr);
}

// A proxy binds its kind's vertex buffer with its own layout, then the index buffer, and draws its range
// of triangles: the stone's six indices after the three of the rigid mesh before it.
TEST(SkeletonMeshSourceTest, AProxyDrawsItsRangeOfItsKindsBuffers) {
    const Fixture f = make(SkeletonResource::defaultVertexDescription());
    ASSERT_NE(f.source, nullptr);
    auto* rigidVertices = kr::test::RecordingMeshBuffer::fast_cast(f.source->getRigidBuffers().vertices);
    auto* rigidIndices = kr::test::RecordingMeshBuffer::fast_cast(f.source->getRigidBuffers().indices);
    auto* deformableVertices =
        kr::test::RecordingMeshBuffer::fast_cast(f.source->getDeformableBuffers().vertices);
    auto* deformableIndices =
        kr::test::RecordingMeshBuffer::fast_cast(f.source->getDeformableBuffers().indices);
    ASSERT_TRUE(rigidVertices && rigidIndices && deformableVertices && deformableIndices);
    const auto stone = f.source->getMeshProxy(2);
    stone->bind(kr::test::unusedBatch());
    stone->draw(kr::test::unusedBatch());
    EXPECT_EQ(rigidVertices->calls(), (std::vector<std::string>{"bindVertex stride=20"}));
    EXPECT_EQ(rigidIndices->calls(), (std::vector<std::string>{"bindIndex", "drawIndexed 5 6 2 6"}));
    EXPECT_TRUE(deformableVertices->calls().empty());
    const auto skin = f.source->getMeshProxy(0);
    skin->bind(kr::test::unusedBatch());
    skin->draw(kr::test::unusedBatch());
    EXPECT_EQ(deformableVertices->calls(), (std::vector<std::string>{"bindVertex stride=28"}));
    EXPECT_EQ(deformableIndices->calls(), (std::vector<std::string>{"bindIndex", "drawIndexed 5 3 2 0"}));
}

}  // namespace
