#include <cmath>
#include <limits>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/box2d/BasicPhysicsComponent.h"
#include "engine/hydra/box2d/BodyRecord.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/CompositePhysicsComponent.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"

namespace kr::test {
namespace {

using namespace engine::hydra;
using box2d::BasicPhysicsComponent;
using box2d::BodyDef;
using box2d::ColliderDef;
using box2d::RigidBody;

using BasicPhysicsComponentTest = PhysicsTest;

TEST_F(BasicPhysicsComponentTest, TableWithOnlyABodyTypeMakesADynamicBodyAtTheObjectsLocalPlace) {
    // The body takes the local position even under an owner that has moved.
    GameObject* const owner = makeObject({10.0F, 20.0F}, 1.0F);
    GameObject* const object = owner->spawn().get();
    object->ensureTransform()->setLocalPosition({3.0F, 4.0F, 5.0F});
    object->ensureTransform()->setEulerOrientation({0.0F, 0.0F, 0.5F});
    const LuaTableInitialData data(table("{body_type = 2}"));
    auto* const component = object->addComponent<BasicPhysicsComponent>(&data);
    ASSERT_NE(component, nullptr);
    const RigidBody& body = component->getBody();
    ASSERT_TRUE(body.isValid());
    EXPECT_EQ(body.getBodyType(), BodyDef::kDynamic);
    EXPECT_EQ(body.getPosition(), (Vector2<float>{3.0F, 4.0F}));
    EXPECT_FLOAT_EQ(body.getRotation(), 0.5F);
    EXPECT_TRUE(body.canSleep());
    EXPECT_TRUE(body.isAwake());
    EXPECT_TRUE(body.getBox2DBody()->IsEnabled());
    EXPECT_FALSE(body.isBullet());
    EXPECT_EQ(body.getRecord()->m_sub_body_index, 0);
    EXPECT_EQ(body.getRecord()->m_component, component);
    EXPECT_EQ(body.getGameObject(), GameObjectHandle(object));
    EXPECT_EQ(physics->getBodyCount(), 1);
}

TEST_F(BasicPhysicsComponentTest, BodyDefFieldsReachTheBody) {
    BodyDef def = dynamicDef();
    def.linear_velocity = {1.0F, 2.0F};
    def.angular_velocity = 0.5F;
    def.linear_damping = 0.25F;
    def.angular_damping = 0.75F;
    def.fixed_rotation = true;
    def.tag = 0x12345;
    const RigidBody body = makeBody({0.0F, 0.0F}, def)->getBody();
    const b2Body* const b = body.getBox2DBody();
    EXPECT_EQ(body.getLinearVelocity(), (Vector2<float>{1.0F, 2.0F}));
    EXPECT_EQ(body.getAngularVelocity(), 0.5F);
    EXPECT_EQ(b->GetLinearDamping(), 0.25F);
    EXPECT_EQ(b->GetAngularDamping(), 0.75F);
    EXPECT_TRUE(b->IsFixedRotation());
    EXPECT_EQ(body.getRecord()->m_tag, 0x2345) << "kept in 16 bits";
}

TEST_F(BasicPhysicsComponentTest, SleepFollowsAutoLockAndInitiallyAwake) {
    physics->setGravity({0.0F, 0.0F});
    BodyDef def = dynamicDef();
    const RigidBody sleepy = makeBall({0.0F, 0.0F});
    def.auto_lock = false;
    const RigidBody restless = makeBody({5.0F, 0.0F}, def)->getBody();
    def.auto_lock = true;
    def.initially_awake = false;
    const RigidBody asleep = makeBody({10.0F, 0.0F}, def)->getBody();
    EXPECT_FALSE(asleep.isAwake());
    EXPECT_FALSE(restless.canSleep());
    steps(30);
    EXPECT_FALSE(sleepy.isAwake()) << "a resting body falls asleep after half a second";
    EXPECT_TRUE(restless.isAwake());
    EXPECT_FALSE(asleep.isAwake());
}

TEST_F(BasicPhysicsComponentTest, BrokenDefinitionValuesFallBackToBox2DsDefaults) {
    const dbg::PrintCapture prints;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BodyDef def = dynamicDef();
    def.linear_velocity = {nan, 1.0F};
    def.linear_damping = -1.0F;
    def.angular_velocity = std::numeric_limits<float>::infinity();
    GameObject* const object = makeObject({0.0F, 0.0F});
    object->ensureTransform()->setLocalPosition({nan, 0.0F, 0.0F});
    const RigidBody body = object->addComponent<BasicPhysicsComponent>(&def)->getBody();
    ASSERT_TRUE(body.isValid());
    EXPECT_EQ(body.getLinearVelocity(), (Vector2<float>{}));
    EXPECT_EQ(body.getAngularVelocity(), 0.0F);
    EXPECT_EQ(body.getBox2DBody()->GetLinearDamping(), 0.0F);
    EXPECT_EQ(body.getPosition(), (Vector2<float>{}));
    EXPECT_TRUE(
        prints.contains("Box2DComponentSystem::createBody - WARNING - the body's linear damping is not "
                        "usable; the default is taken"));
    BodyDef unknown;
    unknown.body_type = 7;
    EXPECT_EQ(makeBody({0.0F, 0.0F}, unknown)->getBodyType(), BodyDef::kStatic);
    EXPECT_TRUE(
        prints.contains("BodyDef::toBox2D - WARNING - 7 is no body type (0 static, 1 kinematic, 2 dynamic); "
                        "the body is static"));
}

TEST_F(BasicPhysicsComponentTest, TeleportAndSetTransformMoveBodyAndObjectTogether) {
    BasicPhysicsComponent* const component = makeBody({1.0F, 1.0F}, BodyDef());
    TransformComponent* const transform = component->getGameObjectPointer()->getTransformComponent();
    transform->teleport({4.0F, -2.0F, 6.0F}, {0.0F, 0.0F, 0.75F});
    EXPECT_EQ(component->getBody().getPosition(), (Vector2<float>{4.0F, -2.0F})) << "a static body too";
    EXPECT_FLOAT_EQ(component->getBody().getRotation(), 0.75F);

    component->setTransform({-3.0F, 2.0F}, 1.25F);
    EXPECT_EQ(component->getBody().getPosition(), (Vector2<float>{-3.0F, 2.0F}));
    EXPECT_EQ(transform->getLocalPosition(), (Vector3<float>{-3.0F, 2.0F, 6.0F})) << "z stays";
    EXPECT_FLOAT_EQ(transform->getOrientation().z, std::sin(0.625F));
    EXPECT_FLOAT_EQ(transform->getOrientation().w, std::cos(0.625F));
    EXPECT_FLOAT_EQ(transform->getEulerOrientation().z, 1.25F);

    const dbg::PrintCapture prints;
    component->setTransform({std::numeric_limits<float>::quiet_NaN(), 0.0F}, 0.0F);
    EXPECT_EQ(component->getBody().getPosition(), (Vector2<float>{-3.0F, 2.0F}));
    EXPECT_TRUE(
        prints.contains("BasicPhysicsComponent::setTransform - WARNING - the transform is not finite"));
}

TEST_F(BasicPhysicsComponentTest, WithoutABodyEveryOperationDoesNothingAndReadsZero) {
    BasicPhysicsComponent* const removed = makeBody({1.0F, 1.0F}, dynamicDef());
    GameObject* const object = removed->getGameObjectPointer();
    object->removeComponent(removed);
    auto* const unattached = static_cast<BasicPhysicsComponent*>(
        physics->createComponent(BasicPhysicsComponent::staticClassInfo()));
    for (BasicPhysicsComponent* const component : {removed, unattached}) {
        EXPECT_FALSE(component->getBody().isValid());
        component->setLinearVelocity({1.0F, 1.0F});
        component->applyForce({1.0F, 0.0F});
        component->applyLinearImpulse({1.0F, 0.0F}, {0.0F, 0.0F});
        component->setTransform({5.0F, 5.0F}, 1.0F);
        component->setBodyType(2);
        component->addCollisionMask(4);
        EXPECT_EQ(component->getMass(), 0.0F);
        EXPECT_EQ(component->getCenterOfMass(), (Vector2<float>{}));
        EXPECT_EQ(component->getLinearVelocity(), (Vector2<float>{}));
        EXPECT_EQ(component->getAngularVelocity(), 0.0F);
        EXPECT_EQ(component->getBodyType(), 0);
        int visits = 0;
        component->visitBodies([&visits](const RigidBody& /*body*/) { ++visits; });
        EXPECT_EQ(visits, 0);
    }
    EXPECT_EQ(object->getTransformComponent()->getLocalPosition(), (Vector3<float>{1.0F, 1.0F, 0.0F}));
    physics->destroyComponent(unattached);
}

TEST_F(BasicPhysicsComponentTest, VisitsItsBodyAndRefusesAnEmptyCallback) {
    BasicPhysicsComponent* const component = makeBody({0.0F, 0.0F}, BodyDef());
    std::vector<RigidBody> seen;
    component->visitBodies([&seen](const RigidBody& body) { seen.push_back(body); });
    EXPECT_EQ(seen, (std::vector<RigidBody>{component->getBody()}));

    const dbg::PrintCapture prints;
    component->visitBodies(box2d::PhysicsComponent::BodyCallback());
    EXPECT_TRUE(prints.contains("BasicPhysicsComponent::visitBodies - WARNING - the callback is empty"));
}

TEST_F(BasicPhysicsComponentTest, CollisionFilterOperationsChangeEveryCollider) {
    BasicPhysicsComponent* const component = makeBody({0.0F, 0.0F}, BodyDef());
    RigidBody body = component->getBody();
    ColliderDef def;
    def.group_index = -2;
    const box2d::Collider circle = body.createCircleCollider(def, 1.0F, {});
    const box2d::Collider box = body.createBoxCollider(def, {1.0F, 1.0F}, {2.0F, 0.0F}, 0.0F);
    struct Step {
        void (box2d::PhysicsComponent::*operation)(std::int32_t);
        std::int32_t bits;
        std::int32_t categories;
        std::int32_t mask;
    };
    const Step script[] = {
        {&box2d::PhysicsComponent::setCollisionCategory, 6, 6, 1},
        {&box2d::PhysicsComponent::addCollisionCategory, 9, 15, 1},
        {&box2d::PhysicsComponent::removeCollisionCategory, 5, 10, 1},
        {&box2d::PhysicsComponent::addCollisionMask, 0x8000, 10, 0x8001},
        {&box2d::PhysicsComponent::removeCollisionMask, 1, 10, 0x8000},
    };
    for (const Step& step : script) {
        (component->*step.operation)(step.bits);
        for (const box2d::Collider& collider : {circle, box}) {
            EXPECT_EQ(collider.getCollisionCategories(), step.categories);
            EXPECT_EQ(collider.getCollisionMask(), step.mask);
            EXPECT_EQ(collider.getGroupIndex(), -2) << "the group is never touched";
        }
    }
}

TEST_F(BasicPhysicsComponentTest, AnObjectWithoutATransformGetsOne) {
    GameObject* const object = world->createGameObject().get();
    ASSERT_EQ(object->getTransformComponent(), nullptr);
    const BodyDef def = dynamicDef();
    const RigidBody body = object->addComponent<BasicPhysicsComponent>(&def)->getBody();
    ASSERT_NE(object->getTransformComponent(), nullptr);
    EXPECT_EQ(body.getPosition(), (Vector2<float>{}));
    EXPECT_EQ(body.getMass(), 1.0F) << "a dynamic body without colliders weighs 1";
    steps(1);
    EXPECT_LT(object->getTransformComponent()->getLocalPosition().y, 0.0F) << "and falls with its body";
}

TEST_F(BasicPhysicsComponentTest, AnObjectHasOnePhysicsComponent) {
    GameObject* const object = makeObject({0.0F, 0.0F});
    auto* const first = object->addComponent<BasicPhysicsComponent>();
    EXPECT_EQ(object->addComponent<BasicPhysicsComponent>(), first);
    EXPECT_EQ(object->addComponent<box2d::CompositePhysicsComponent>(), nullptr);
    EXPECT_EQ(physics->getBodyCount(), 1);
}

}  // namespace
}  // namespace kr::test
