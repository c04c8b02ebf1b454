// A ragdoll of a three-bone chain dropped on the ground: after every step the listed bone's world
// matrix is its rest matrix carried by its body relative to the main body (worked out here from the
// bodies' placements with plain trigonometry), the others keep their rest matrices; and the ragdoll's
// life follows the two components it needs.

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "engine/hydra/box2d/Box2DSkeletonRagdollComponent.h"
#include "engine/hydra/box2d/CompositePhysicsComponent.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonRagdollComponent.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/SkeletonResource.h"
#include "os/model/File.h"
#include "os/model/ModelInstance.h"
#include "os/model/Skeleton.h"
#include "os/model/WorldPose.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"
#include "tests/support/ModelFiles.h"

namespace {

using engine::hydra::GameObject;
using engine::hydra::SkeletonComponent;
using engine::hydra::SkeletonRagdollComponent;
using engine::hydra::box2d::BodyDef;
using engine::hydra::box2d::Box2DSkeletonRagdollComponent;
using engine::hydra::box2d::ColliderDef;
using engine::hydra::box2d::CompositePhysicsComponent;
using engine::hydra::box2d::RigidBody;

class RagdollTest : public kr::test::PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        world->addComponentSystem(std::make_unique<engine::hydra::SkeletonComponentSystem>());
        const std::string bytes =
            kr::test::encodeModelFile(kr::test::chainModelFile({"Root", "Arm", "Hand"}));
        file = std::make_shared<engine::GrannyFileResource>(os::model::File::read(bytes.data(), bytes.size()),
                                                            nullptr);
        ASSERT_TRUE(file->buildMetadata());
        resource = file->getSkeletonResource(*file->getModels()[0]);
        ASSERT_NE(resource, nullptr);
        makeBox("ground", {0.0F, -1.0F}, {40.0F, 1.0F}, BodyDef::kStatic);
    }

    // The figure: a skeleton, a composite whose main body is the trunk and whose sub-body (the arm)
    // is a box beside it, then the ragdoll posing "Arm" from the sub-body.
    Box2DSkeletonRagdollComponent* figure(bool withComposite = true) {
        object = makeObject({0.0F, 3.0F});
        object->addComponent<SkeletonComponent>(resource.get());
        if (withComposite) {
            const BodyDef def = dynamicDef();
            composite = object->addComponent<CompositePhysicsComponent>(&def);
            ColliderDef collider;
            RigidBody trunk = composite->getBody();
            EXPECT_TRUE(trunk.createBoxCollider(collider, {1.0F, 1.0F}, {}, 0.0F).isValid());
            arm = composite->createSubBody({1.5F, 3.5F}, 0.3F, def);
            EXPECT_TRUE(arm.createBoxCollider(collider, {1.0F, 0.5F}, {}, 0.0F).isValid());
        }
        return object->addComponent<Box2DSkeletonRagdollComponent>();
    }

    std::shared_ptr<engine::GrannyFileResource> file;
    std::shared_ptr<engine::SkeletonResource> resource;
    GameObject* object = nullptr;
    CompositePhysicsComponent* composite = nullptr;
    RigidBody arm;
};

TEST_F(RagdollTest, DroppedOnTheGroundPosesTheBonesItsBodiesCarry) {
    Box2DSkeletonRagdollComponent* const ragdoll = figure();
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_TRUE(ragdoll->isRagdollActive());
    EXPECT_FALSE(ragdoll->addBone("Elbow", arm));
    EXPECT_FALSE(ragdoll->addBone("Arm", RigidBody()));
    ASSERT_TRUE(ragdoll->addBone("Arm", arm));
    auto* const skeleton = object->getComponent<SkeletonRagdollComponent>();
    ASSERT_NE(skeleton, nullptr);
    const os::model::WorldPose* const rest = skeleton->getRestWorldPose();
    ASSERT_NE(rest, nullptr);

    const RigidBody& main = composite->getBody();
    for (int step = 0; step < 90; ++step) {
        steps(1);
        const os::model::WorldPose& pose = *skeleton->getInstance()->getWorldPose();
        ASSERT_TRUE(skeleton->getInstance()->hasPrivateWorldPose());
        // The arm's rest matrix is a translation to (0, 1, 0): carried by the arm relative to the trunk,
        // it turns by the angle between them and moves by the arm's place seen from the trunk.
        const float a = main.getRotation();
        const float b = arm.getRotation();
        const double d = static_cast<double>(b) - a;
        const double px = arm.getPosition().x - main.getPosition().x;
        const double py = arm.getPosition().y - main.getPosition().y;
        const double tx = (std::cos(a) * px) + (std::sin(a) * py);
        const double ty = (-std::sin(a) * px) + (std::cos(a) * py);
        const os::model::Matrix4x4& w = pose.worldMatrices()[1];
        const double expected[16] = {
            std::cos(d), std::sin(d), 0, 0, -std::sin(d),      std::cos(d),      0, 0,
            0,           0,           1, 0, -std::sin(d) + tx, std::cos(d) + ty, 0, 1};
        for (int i = 0; i < 16; ++i) {
            ASSERT_NEAR(w[static_cast<std::size_t>(i)], expected[i], 1e-4)
                << "step " << step << " element " << i;
        }
        // The bones without a body keep their rest matrices; the composites follow the matrices.
        EXPECT_EQ(pose.worldMatrices()[0], rest->worldMatrices()[0]);
        EXPECT_EQ(pose.worldMatrices()[2], rest->worldMatrices()[2]);
        EXPECT_EQ(pose.composites()[1],
                  os::model::multiply(
                      skeleton->getInstance()->getModelInstance().skeleton().bones[1].inverse_world, w));
    }
    // It fell onto the ground and the arm swung away from its rest place.
    EXPECT_LT(main.getPosition().y, 1.0F);
    EXPECT_GT(std::abs(arm.getRotation() - main.getRotation()), 0.01F);
}

TEST_F(RagdollTest, ABodyAtTheMainBodysPlaceGivesTheRestMatrix) {
    Box2DSkeletonRagdollComponent* const ragdoll = figure();
    ASSERT_TRUE(ragdoll->addBone("Hand", composite->getBody()));
    steps(5);
    const auto* const skeleton = object->getComponent<SkeletonRagdollComponent>();
    const os::model::WorldPose& pose = *skeleton->getInstance()->getWorldPose();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(pose.worldMatrices()[2][static_cast<std::size_t>(i)],
                    skeleton->getRestWorldPose()->worldMatrices()[2][static_cast<std::size_t>(i)], 1e-5);
    }
}

TEST_F(RagdollTest, LivesWithTheCompositeAndTheSkeleton) {
    // Without a composite it stays inactive, poses nothing and leaves the sampled pose drawn.
    Box2DSkeletonRagdollComponent* const lone = figure(false);
    EXPECT_FALSE(lone->isRagdollActive());
    EXPECT_TRUE(physics->getRagdolls().empty());
    steps(2);
    EXPECT_FALSE(object->getComponent<SkeletonRagdollComponent>()->getInstance()->hasPrivateWorldPose());

    // Removing the composite removes the ragdoll; so does removing the skeleton side.
    Box2DSkeletonRagdollComponent* const first = figure();
    ASSERT_EQ(physics->getRagdolls().size(), 1U);
    object->removeComponent(composite);
    EXPECT_EQ(object->getComponent<Box2DSkeletonRagdollComponent>(), nullptr);
    EXPECT_TRUE(physics->getRagdolls().empty());
    (void)first;
    figure();
    ASSERT_EQ(physics->getRagdolls().size(), 1U);
    object->removeComponent(object->getComponent<SkeletonRagdollComponent>());
    EXPECT_EQ(object->getComponent<Box2DSkeletonRagdollComponent>(), nullptr);
    EXPECT_TRUE(physics->getRagdolls().empty());
    steps(2);
}

}  // namespace
