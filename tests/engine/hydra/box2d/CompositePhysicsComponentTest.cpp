#include <cmath>
#include <numbers>
#include <vector>

#include <box2d/b2_world.h>
#include <gtest/gtest.h>

#include "engine/hydra/box2d/BodyRecord.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/CompositePhysicsComponent.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"

namespace kr::test {
namespace {

using namespace engine::hydra;
using box2d::BodyDef;
using box2d::ColliderDef;
using box2d::CompositePhysicsComponent;
using box2d::RigidBody;

// A composite at the origin with a main body of mass 2 (a 1 x 2 box of density 1) and a sub-body of
// mass 1 three units to its right (clear of it), both dynamic, without gravity.
class CompositePhysicsComponentTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        physics->setGravity({0.0F, 0.0F});
        const BodyDef def = dynamicDef();
        composite = makeObject({0.0F, 0.0F})->addComponent<CompositePhysicsComponent>(&def);
        ASSERT_NE(composite, nullptr);
        main = composite->getBody();
        sub = composite->createSubBody({3.0F, 0.0F}, 0.0F, def);
        ColliderDef collider;
        collider.density = 1.0F;
        ASSERT_TRUE(main.createBoxCollider(collider, {1.0F, 2.0F}, {}, 0.0F).isValid());
        ASSERT_TRUE(sub.createBoxCollider(collider, {1.0F, 1.0F}, {}, 0.0F).isValid());
    }

    CompositePhysicsComponent* composite = nullptr;
    RigidBody main;
    RigidBody sub;
};

TEST_F(CompositePhysicsComponentTest, SubBodiesAreNumberedAndShareTheComponent) {
    ASSERT_TRUE(sub.isValid());
    EXPECT_EQ(sub.getRecord()->m_sub_body_index, 1);
    EXPECT_EQ(composite->createSubBody({0.0F, 5.0F}, 0.0F, BodyDef()).getRecord()->m_sub_body_index, 2);
    EXPECT_EQ(sub.getRecord()->m_component, composite);
    EXPECT_EQ(sub.getGameObject(), composite->getGameObject());
    EXPECT_FLOAT_EQ(composite->getMass(), 3.0F);
    std::vector<RigidBody> seen;
    composite->visitBodies([&seen](const RigidBody& body) { seen.push_back(body); });
    EXPECT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0], main);
    EXPECT_EQ(seen[1], sub);
}

TEST_F(CompositePhysicsComponentTest, ForcesAndImpulsesAreSharedByMass) {
    composite->applyLinearImpulse({3.0F, 0.0F});
    EXPECT_FLOAT_EQ(main.getLinearVelocity().x, 1.0F) << "(2, 0) on mass 2";
    EXPECT_FLOAT_EQ(sub.getLinearVelocity().x, 1.0F) << "(1, 0) on mass 1";

    composite->setLinearVelocity({0.0F, 0.0F});
    composite->applyForce({3.0F, 0.0F});
    steps(1);
    const float h = world->getDt();
    EXPECT_FLOAT_EQ(main.getLinearVelocity().x, 2.0F / 2.0F * h);
    EXPECT_FLOAT_EQ(sub.getLinearVelocity().x, 1.0F / 1.0F * h);
}

TEST_F(CompositePhysicsComponentTest, VelocityIsTheMeanOfTheBodies) {
    main.setLinearVelocity({2.0F, 0.0F});
    sub.setLinearVelocity({0.0F, 0.0F});
    EXPECT_EQ(composite->getLinearVelocity(), (Vector2<float>{1.0F, 0.0F}));
    composite->setAngularVelocity(0.5F);
    EXPECT_EQ(sub.getAngularVelocity(), 0.5F);
    EXPECT_EQ(composite->getAngularVelocity(), 0.5F);
}

TEST_F(CompositePhysicsComponentTest, CentreOfMassIsTheMassWeightedMean) {
    EXPECT_NEAR(composite->getCenterOfMass().x, 1.0F, 1e-6F);
    EXPECT_NEAR(composite->getCenterOfMass().y, 0.0F, 1e-6F);
    composite->setBodyType(BodyDef::kStatic);
    EXPECT_EQ(sub.getBodyType(), BodyDef::kStatic);
    EXPECT_EQ(composite->getCenterOfMass(), main.getCenterOfMass()) << "no mass";
}

TEST_F(CompositePhysicsComponentTest, SetTransformCarriesTheAssemblyRigidly) {
    sub.setTransform({1.0F, 0.0F}, 0.25F);
    const float quarter = std::numbers::pi_v<float> / 2.0F;
    composite->setTransform({5.0F, 5.0F}, quarter);
    EXPECT_EQ(main.getPosition(), (Vector2<float>{5.0F, 5.0F}));
    EXPECT_NEAR(sub.getPosition().x, 5.0F, 1e-6F);
    EXPECT_NEAR(sub.getPosition().y, 6.0F, 1e-6F) << "one unit above the main body's new place";
    EXPECT_FLOAT_EQ(sub.getRotation(), 0.25F + quarter);
    EXPECT_EQ(composite->getGameObjectPointer()->getTransformComponent()->getLocalPosition(),
              (Vector3<float>{5.0F, 5.0F, 0.0F}));
}

TEST_F(CompositePhysicsComponentTest, WithoutMassForcesDoNothing) {
    composite->setBodyType(BodyDef::kStatic);
    composite->applyForce({3.0F, 0.0F});
    composite->applyLinearImpulse({3.0F, 0.0F}, {0.0F, 0.0F});
    composite->applyAngularImpulse(1.0F);
    steps(1);
    EXPECT_EQ(main.getLinearVelocity(), (Vector2<float>{}));
    EXPECT_EQ(sub.getLinearVelocity(), (Vector2<float>{}));
}

TEST_F(CompositePhysicsComponentTest, OnlyTheMainBodyMovesTheObject) {
    sub.setLinearVelocity({0.0F, 3.0F});
    main.setLinearVelocity({3.0F, 0.0F});
    steps(1);
    const Vector3<float> p = composite->getGameObjectPointer()->getTransformComponent()->getLocalPosition();
    EXPECT_NEAR(p.x, main.getPosition().x, 1e-6F);
    EXPECT_EQ(p.y, main.getPosition().y);
}

TEST_F(CompositePhysicsComponentTest, DetachingDestroysEveryBody) {
    const RigidBody keptSub = sub;
    EXPECT_EQ(physics->getBodyCount(), 2);
    composite->getGameObjectPointer()->destroy();
    EXPECT_FALSE(keptSub.isValid());
    EXPECT_FALSE(main.isValid());
    EXPECT_EQ(physics->getBodyCount(), 0);
    EXPECT_EQ(physics->getBox2DWorld()->GetBodyCount(), 0);
}

}  // namespace
}  // namespace kr::test
