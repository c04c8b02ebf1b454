#include <limits>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/Joint.h"
#include "engine/hydra/box2d/RigidBody.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"

namespace kr::test {
namespace {

using namespace engine::hydra;
using box2d::BodyDef;
using box2d::Collider;
using box2d::ColliderDef;
using box2d::RigidBody;

using RigidBodyTest = PhysicsTest;

TEST_F(RigidBodyTest, EveryCopyTurnsInvalidWithTheBody) {
    RigidBody body = makeBall({0.0F, 0.0F});
    RigidBody assigned;
    assigned = body;
    const RigidBody copied(body);
    std::vector<RigidBody> grown;
    for (int i = 0; i < 10; ++i) {
        grown.push_back(body);  // moves the earlier copies as the vector grows
    }
    RigidBody reassigned = makeBall({5.0F, 0.0F});
    reassigned = body;
    EXPECT_EQ(reassigned, body);
    body.getGameObject().get()->destroy();
    for (const RigidBody& handle : {body, assigned, copied, reassigned}) {
        EXPECT_FALSE(handle.isValid());
    }
    for (const RigidBody& handle : grown) {
        EXPECT_FALSE(handle.isValid());
    }
    EXPECT_FALSE(body.getGameObject());
}

TEST_F(RigidBodyTest, EmptyHandleDoesNothingAndReadsNeutral) {
    RigidBody empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.isAwake());
    EXPECT_TRUE(empty.canSleep());
    EXPECT_FALSE(empty.isBullet());
    EXPECT_EQ(empty.getBodyType(), 0);
    EXPECT_EQ(empty.getMass(), 0.0F);
    EXPECT_EQ(empty.getPosition(), (Vector2<float>{}));
    empty.applyForce({1.0F, 1.0F});
    empty.setTransform({1.0F, 1.0F}, 1.0F);
    EXPECT_FALSE(empty.createCircleCollider(ColliderDef(), 1.0F, {}).isValid());
    EXPECT_FALSE(empty.getColliderByIndex(0).isValid());
    EXPECT_FALSE(empty.createWeldJoint(empty, std::nullopt, std::nullopt, false, "").isValid());
}

TEST_F(RigidBodyTest, StateFollowsBox2D) {
    RigidBody body = makeBall({0.0F, 0.0F}, 0.5F, 2.0F);
    body.setLinearVelocity({1.0F, 2.0F});
    body.setAwake(false);
    EXPECT_FALSE(body.isAwake());
    EXPECT_EQ(body.getLinearVelocity(), (Vector2<float>{})) << "sleep zeroes the velocities";
    body.setCanSleep(false);
    EXPECT_TRUE(body.isAwake()) << "forbidding sleep wakes it";
    body.setBullet(true);
    EXPECT_TRUE(body.isBullet());

    const float mass = body.getMass();
    body.applyLinearImpulse({mass * 3.0F, 0.0F});
    EXPECT_FLOAT_EQ(body.getLinearVelocity().x, 3.0F) << "impulses act at once";
    body.setBodyType(BodyDef::kKinematic);
    EXPECT_EQ(body.getMass(), 0.0F);
    body.setBodyType(BodyDef::kStatic);
    body.setLinearVelocity({5.0F, 0.0F});
    EXPECT_EQ(body.getLinearVelocity(), (Vector2<float>{})) << "static bodies have no velocity";

    const dbg::PrintCapture prints;
    body.setBodyType(3);
    EXPECT_EQ(body.getBodyType(), BodyDef::kStatic);
    EXPECT_TRUE(prints.contains(
        "RigidBody::setBodyType - WARNING - 3 is no body type (0 static, 1 kinematic, 2 dynamic)"));
}

TEST_F(RigidBodyTest, ValuesBox2DWouldBreakOnAreRefused) {
    RigidBody body = makeBall({1.0F, 1.0F});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const dbg::PrintCapture prints;
    body.setLinearVelocity({nan, 0.0F});
    body.setAngularVelocity(inf);
    body.applyForce({1.0F, 0.0F}, {nan, 0.0F});
    body.applyTorque(nan);
    body.applyLinearImpulse({inf, 0.0F});
    body.applyAngularImpulse(nan);
    body.setTransform({0.0F, nan}, 0.0F);
    EXPECT_EQ(body.getLinearVelocity(), (Vector2<float>{}));
    EXPECT_EQ(body.getAngularVelocity(), 0.0F);
    EXPECT_EQ(body.getPosition(), (Vector2<float>{1.0F, 1.0F}));
    EXPECT_EQ(prints.messages().size(), 7U);

    ColliderDef negative;
    negative.density = -1.0F;
    EXPECT_FALSE(body.createCircleCollider(negative, 1.0F, {}).isValid());
    EXPECT_FALSE(body.createCircleCollider(ColliderDef(), -1.0F, {}).isValid());
    EXPECT_FALSE(body.createCircleCollider(ColliderDef(), nan, {}).isValid());
    ColliderDef dense;
    dense.density = 1.0F;
    EXPECT_FALSE(body.createBoxCollider(dense, {0.0F, 1.0F}, {}, 0.0F).isValid()) << "no area";
    EXPECT_FALSE(body.createBoxCollider(dense, {1.0F, nan}, {}, 0.0F).isValid());
    EXPECT_TRUE(prints.contains("RigidBody::createBoxCollider - WARNING - the box has no area"));
    EXPECT_EQ(body.getColliderCount(), 1);
    steps(1);
}

TEST_F(RigidBodyTest, CollidersAreCountedInCreationOrder) {
    RigidBody body = makeBody({0.0F, 0.0F}, BodyDef())->getBody();
    ColliderDef def;
    def.tag = 1;
    const Collider circle = body.createCircleCollider(def, 0.5F, {1.0F, 0.0F});
    def.tag = 2;
    const Collider box = body.createBoxCollider(def, {2.0F, 1.0F}, {0.0F, 1.0F}, 0.5F);
    ASSERT_TRUE(circle.isValid());
    ASSERT_TRUE(box.isValid());
    struct Case {
        std::int32_t index;
        std::int32_t tag;  // 0: none
    };
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{5, 2}, Case{-1, 0}, Case{-100, 0}}) {
        SCOPED_TRACE(c.index);
        const Collider found = body.getColliderByIndex(c.index);
        EXPECT_EQ(found.isValid(), c.tag != 0);
        EXPECT_EQ(found.getTag(), c.tag);
    }
    EXPECT_EQ(body.getColliderByIndex(0), circle);
    EXPECT_EQ(body.getColliderByIndex(1), box);
    const auto* const shape = static_cast<const b2CircleShape*>(circle.getFixture()->GetShape());
    EXPECT_EQ(shape->m_radius, 0.5F);
    EXPECT_EQ(shape->m_p, b2Vec2(1.0F, 0.0F));
}

TEST_F(RigidBodyTest, MassComesFromDensityAndArea) {
    RigidBody body = makeBody({0.0F, 0.0F}, dynamicDef())->getBody();
    (void)body.createCircleCollider(ColliderDef(), 1.0F, {});
    EXPECT_EQ(body.getMass(), 1.0F) << "colliders without density leave a dynamic body its unit mass";
    body.setBodyType(BodyDef::kStatic);
    EXPECT_EQ(body.getMass(), 0.0F);
    body.setBodyType(BodyDef::kDynamic);
    EXPECT_EQ(body.getMass(), 1.0F);
    steps(1);
    EXPECT_LT(body.getPosition().y, 0.0F) << "and falls";
    body.setTransform({0.0F, 0.0F}, 0.0F);
    ColliderDef def;
    def.density = 3.0F;
    (void)body.createBoxCollider(def, {2.0F, 0.5F}, {0.0F, 0.0F}, 0.0F);
    EXPECT_FLOAT_EQ(body.getMass(), 3.0F);
    (void)body.createBoxCollider(def, {2.0F, 0.5F}, {4.0F, 0.0F}, 0.0F);
    EXPECT_FLOAT_EQ(body.getMass(), 6.0F);
    EXPECT_FLOAT_EQ(body.getCenterOfMass().x, 2.0F);
}

TEST_F(RigidBodyTest, JointsNeedALiveOtherBodyOfTheSameWorld) {
    RigidBody a = makeBall({0.0F, 0.0F});
    RigidBody gone = makeBall({2.0F, 0.0F});
    gone.getGameObject().get()->destroy();
    World other;
    other.initialize();
    other.created();
    auto* const otherPhysics = static_cast<Box2DComponentSystem*>(
        other.addComponentSystem(std::make_unique<Box2DComponentSystem>()));
    GameObject* const stranger = other.createGameObject().get();
    const RigidBody foreign = stranger->addComponent<box2d::BasicPhysicsComponent>()->getBody();
    ASSERT_TRUE(foreign.isValid());

    const dbg::PrintCapture prints;
    EXPECT_FALSE(
        a.createRevoluteJoint(gone, {1.0F, 0.0F}, std::nullopt, std::nullopt, std::nullopt, false, "")
            .isValid());
    EXPECT_TRUE(
        prints.contains("RigidBody::createRevoluteJoint - WARNING - the other body's handle is not valid"));
    EXPECT_FALSE(a.createWeldJoint(foreign, std::nullopt, std::nullopt, false, "").isValid());
    EXPECT_TRUE(
        prints.contains("RigidBody::createWeldJoint - WARNING - the other body belongs to another physics "
                        "world"));
    EXPECT_FALSE(a.createSpringJoint(a, std::nullopt, std::nullopt, false, "").isValid());
    EXPECT_TRUE(prints.contains("RigidBody::createSpringJoint - WARNING - a joint needs two bodies"));
    EXPECT_EQ(physics->getJointRecordCount(), 0);
    EXPECT_EQ(otherPhysics->getJointRecordCount(), 0);
}

}  // namespace
}  // namespace kr::test
