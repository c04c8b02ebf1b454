#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/model/File.h"
#include "os/model/LocalPose.h"
#include "os/model/ModelInstance.h"
#include "os/model/SparseBoneArray.h"
#include "os/model/TrackMask.h"
#include "os/model/WorldPose.h"
#include "tests/support/ModelFiles.h"

namespace {

namespace pb = kr::test::modelpb;
using os::model::Control;
using os::model::LocalPose;
using os::model::Matrix4x4;
using os::model::ModelInstance;
using os::model::Transform;

// Bones root > arm > hand, and a second root "tail": animations "east" (root to x = 2, turned 90
// degrees about z) and "north" (root to y = 4, unturned) and "wave" (the hand only).
pb::ModelFile blendFile() {
    pb::ModelFile file = kr::test::chainModelFile({"root", "arm", "hand"});
    pb::Bone* tail = file.mutable_skeletons(0)->add_bones();
    tail->set_name("tail");
    tail->set_parent(-1);
    file.clear_track_groups();
    file.clear_animations();
    const float h = std::sin(static_cast<float>(M_PI) / 4);
    const auto addAnimation = [&](const std::string& name, const std::string& bone,
                                  std::vector<float> position, std::vector<float> orientation) {
        pb::TrackGroup* group = file.add_track_groups();
        group->set_name("m");
        pb::TransformTrack* track = group->add_transform_tracks();
        track->set_name(bone);
        *track->mutable_position() = kr::test::makeCurve({0}, position, 3);
        *track->mutable_orientation() = kr::test::makeCurve({0}, orientation, 4);
        pb::Animation* animation = file.add_animations();
        animation->set_name(name);
        animation->set_duration(1);
        animation->add_track_groups(file.track_groups_size() - 1);
    };
    addAnimation("east", "root", {2, 0, 0}, {0, 0, h, h});
    addAnimation("north", "root", {0, 4, 0}, {0, 0, 0, 1});
    addAnimation("wave", "hand", {0, 1, 0}, {h, 0, 0, h});
    pb::Animation* elsewhere = file.add_animations();
    elsewhere->set_name("elsewhere");
    pb::TrackGroup* group = file.add_track_groups();
    group->set_name("another model");
    elsewhere->add_track_groups(file.track_groups_size() - 1);
    return file;
}

class ModelInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = kr::test::encodeModelFile(blendFile());
        m_file = os::model::File::read(bytes.data(), bytes.size());
        ASSERT_NE(m_file, nullptr);
        m_instance = std::make_unique<ModelInstance>(m_file->info().models[0]);
    }

    const os::model::Animation& animation(int index) const {
        return m_file->info().animations[static_cast<std::size_t>(index)];
    }

    Transform sampled(int bone) const {
        LocalPose pose(4);
        m_instance->sampleAnimations(0, 4, pose);
        return pose.transforms()[static_cast<std::size_t>(bone)];
    }

    std::unique_ptr<os::model::File> m_file;
    std::unique_ptr<ModelInstance> m_instance;
};

TEST_F(ModelInstanceTest, PlaysOnlyAnimationsWithATrackGroupForTheModel) {
    EXPECT_EQ(m_instance->playAnimation(0, animation(3)), nullptr);
    Control* east = m_instance->playAnimation(0, animation(0));
    Control* north = m_instance->playAnimation(0, animation(1));
    ASSERT_NE(east, nullptr);
    EXPECT_EQ(m_instance->firstControl(), east);
    EXPECT_EQ(m_instance->nextControl(*east), north);
    EXPECT_EQ(m_instance->nextControl(*north), nullptr);
    EXPECT_EQ(east->animation(), &animation(0));
    m_instance->freeControl(east);
    EXPECT_EQ(m_instance->firstControl(), north);
    ModelInstance other(m_file->info().models[0]);
    other.freeControl(north);  // not its control
    EXPECT_EQ(m_instance->controlCount(), 1);
    // Controls still bound go with their instance (ASan sees any that did not).
    m_instance->playAnimation(0, animation(2))->freeOnceUnused();
    m_instance.reset();
}

// The pose blends the controls by their effective weights; what is short of a whole weight is the
// rest pose.
TEST_F(ModelInstanceTest, BlendsControlsByEffectiveWeight) {
    const float h = std::sin(static_cast<float>(M_PI) / 4);
    struct Case {
        std::string name;
        float east;  // effective weights, -1 for no control
        float north;
        std::array<float, 3> position;
        float turn;  // degrees about z
    };
    const std::vector<Case> cases = {
        {"nothing plays", -1, -1, {0, 0, 0}, 0},
        {"one control", 1, -1, {2, 0, 0}, 90},
        {"two alike", 1, 1, {1, 2, 0}, 45},
        {"three to one", 0.75f, 0.25f, {1.5f, 1, 0}, 0},  // turn checked below
        {"heavier than one", 3, 1, {1.5f, 1, 0}, 0},
        {"half of one with the rest", 0.5f, -1, {1, 0, 0}, 45},
        {"weightless", 0, 0, {0, 0, 0}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<Control*> controls;
        if (test.east >= 0) {
            controls.push_back(m_instance->playAnimation(0, animation(0)));
            controls.back()->setWeight(test.east);
        }
        if (test.north >= 0) {
            controls.push_back(m_instance->playAnimation(0, animation(1)));
            controls.back()->setWeight(test.north);
        }
        const Transform root = sampled(0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(root.position[static_cast<std::size_t>(i)],
                        test.position[static_cast<std::size_t>(i)], 1e-5);
        }
        if (test.name == "three to one" || test.name == "heavier than one") {
            // Normalized 0.75 * (0, 0, h, h) + 0.25 * (0, 0, 0, 1).
            const float z = 0.75f * h;
            const float w = 0.75f * h + 0.25f;
            const float length = std::sqrt(z * z + w * w);
            EXPECT_NEAR(root.orientation[2], z / length, 1e-5);
            EXPECT_NEAR(root.orientation[3], w / length, 1e-5);
        } else {
            const float half = static_cast<float>(test.turn * M_PI / 360);
            EXPECT_NEAR(root.orientation[2], std::sin(half), 1e-5);
            EXPECT_NEAR(root.orientation[3], std::cos(half), 1e-5);
        }
        // The arm is nobody's: its rest transform, one up.
        EXPECT_FLOAT_EQ(sampled(1).position[1], 1);
        for (Control* control : controls) {
            m_instance->freeControl(control);
        }
    }
}

// A control moves every bone of its track mask: a bone its animation has no track for is held at
// its rest transform by that control, which is what masks are for.
TEST_F(ModelInstanceTest, TrackMasksWeighEachBone) {
    Control* north = m_instance->playAnimation(0, animation(1));
    Control* wave = m_instance->playAnimation(0, animation(2));
    EXPECT_FLOAT_EQ(sampled(0).position[1], 2) << "wave holds the root at rest";
    os::model::TrackMask handOnly(0, 4);
    handOnly.setWeight(2, 1);
    wave->setTrackMask(&handOnly);  // keeps a copy: the mask may change or go
    handOnly.setWeight(2, 0);
    EXPECT_FLOAT_EQ(sampled(0).position[1], 4);
    EXPECT_NEAR(sampled(2).orientation[0], std::sin(static_cast<float>(M_PI) / 8), 1e-6)
        << "north holds the hand at rest: half of wave's quarter turn";
    os::model::TrackMask none(0, 4);
    north->setTrackMask(&none);
    EXPECT_NEAR(sampled(2).orientation[0], std::sin(static_cast<float>(M_PI) / 4), 1e-6);
    EXPECT_FLOAT_EQ(sampled(0).position[1], 0) << "nobody moves the root";
    north->setTrackMask(nullptr);
    wave->setActive(false);
    EXPECT_FLOAT_EQ(sampled(2).orientation[3], 1) << "an inactive control moves nothing";
    EXPECT_EQ(handOnly.weight(7), 0) << "outside the mask: its default";
}

TEST_F(ModelInstanceTest, PlaysACopyOfAPose) {
    LocalPose pose(4);
    m_instance->sampleAnimations(0, 4, pose);
    pose.transforms()[3].position = {5, 6, 7};
    EXPECT_EQ(m_instance->playPose(0, 1, LocalPose(3)), nullptr) << "fewer bones than the skeleton";
    Control* frozen = m_instance->playPose(0, 0.5f, pose);
    ASSERT_NE(frozen, nullptr);
    pose.transforms()[3].position = {0, 0, 0};
    EXPECT_EQ(frozen->animation(), nullptr);
    EXPECT_FLOAT_EQ(frozen->localDuration(), 0.5f);
    EXPECT_FLOAT_EQ(sampled(3).position[2], 7);
}

// Sampling a sparse chain gives the bones' world matrices a full sampling gives, through the kit's
// three ways of building them.
TEST_F(ModelInstanceTest, SparseChainsMatchTheFullPose) {
    m_instance->playAnimation(0, animation(0));
    const os::model::Skeleton& skeleton = m_instance->skeleton();
    std::array<int, 4> sparse{};
    std::array<int, 4> reverse{};
    EXPECT_EQ(os::model::buildSparseBoneArray(skeleton, 2, std::span<int>(sparse.data(), 2), reverse), 0)
        << "too short for the chain";
    ASSERT_EQ(os::model::buildSparseBoneArray(skeleton, 2, sparse, reverse), 3);
    EXPECT_EQ(sparse[0], 2);
    EXPECT_EQ(sparse[2], 0);
    EXPECT_EQ(reverse[3], -1);
    EXPECT_EQ(os::model::addToSparseBoneArray(skeleton, 1, 3, sparse, reverse), 3) << "already listed";
    ASSERT_EQ(os::model::addToSparseBoneArray(skeleton, 3, 3, sparse, reverse), 4);
    EXPECT_EQ(std::vector<int>(sparse.begin(), sparse.end()), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(std::vector<int>(reverse.begin(), reverse.end()), (std::vector<int>{3, 2, 1, 0}));

    LocalPose sparsePose(4);
    m_instance->sampleAnimationsSparse(4, sparse, sparsePose);
    LocalPose fullPose(4);
    os::model::WorldPose world(4);
    Matrix4x4 offset = os::model::identityMatrix();
    offset[12] = 10;  // the model stands 10 along x
    m_instance->sampleAnimationsAccelerated(4, &offset, fullPose, world);
    for (int bone = 0; bone < 4; ++bone) {
        const Matrix4x4 fromSparse =
            os::model::worldMatrixOfBone(skeleton, bone, sparsePose, &offset, reverse);
        const Matrix4x4 fromFull = os::model::worldMatrixOfBone(skeleton, bone, fullPose, &offset);
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(fromSparse[static_cast<std::size_t>(k)],
                        world.worldMatrices()[static_cast<std::size_t>(bone)][static_cast<std::size_t>(k)],
                        1e-5)
                << "bone " << bone << " element " << k;
            EXPECT_NEAR(fromFull[static_cast<std::size_t>(k)],
                        world.worldMatrices()[static_cast<std::size_t>(bone)][static_cast<std::size_t>(k)],
                        1e-5);
        }
    }
    // The root turned 90 degrees about z and moved to x = 2, the arm one up from it: at x = 2 - 1 + 10.
    EXPECT_NEAR(world.worldMatrices()[1][12], 11, 1e-5);
    EXPECT_NEAR(world.worldMatrices()[1][13], 0, 1e-5);
    // Composites take the rest pose's inverse: the arm's rest is one up.
    EXPECT_NEAR(world.composites()[1][12], 11 + 1, 1e-5);
    std::vector<os::model::Matrix3x4> palette = os::model::newMatrix3x4Buffer(3);
    ASSERT_EQ(palette.size(), 3u);
    EXPECT_TRUE(os::model::newMatrix4x4Buffer(-1).empty());
    os::model::buildIndexedComposites3x4(world, std::vector<int>{1, -1, 9}, palette);
    EXPECT_NEAR(palette[0][3], 12, 1e-5) << "the translation ends the first row";
    EXPECT_EQ(palette[1], os::model::transposed3x4(os::model::identityMatrix()));
    EXPECT_EQ(palette[2], os::model::transposed3x4(os::model::identityMatrix()));
    // Written world matrices get their composites again.
    world.worldMatrices()[3][12] = 3;
    os::model::buildCompositeMatrices(skeleton, 3, 1, world);
    EXPECT_FLOAT_EQ(world.composites()[3][12], 3);
}

}  // namespace
