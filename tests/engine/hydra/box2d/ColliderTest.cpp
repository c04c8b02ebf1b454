#include <box2d/b2_fixture.h>
#include <gtest/gtest.h>

#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/CollisionCategory.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"

namespace kr::test {
namespace {

using namespace engine::hydra;
using box2d::BodyDef;
using box2d::Collider;
using box2d::ColliderDef;
using box2d::CollisionCategory;
using box2d::RigidBody;

using ColliderTest = PhysicsTest;

TEST_F(ColliderTest, MadeFromAnEmptyTableItIsSolidWithTheDefaults) {
    RigidBody body = makeBody({0.0F, 0.0F}, dynamicDef())->getBody();
    ColliderDef def;
    def.readTable(table("{}"));
    const Collider collider = body.createCircleCollider(def, 1.0F, {});
    ASSERT_TRUE(collider.isValid());
    EXPECT_FALSE(collider.isTrigger());
    EXPECT_FLOAT_EQ(collider.getFriction(), 0.2F);
    EXPECT_EQ(collider.getRestitution(), 0.0F);
    EXPECT_EQ(collider.getCollisionCategories(), CollisionCategory::DefaultCategory);
    EXPECT_EQ(collider.getCollisionMask(), CollisionCategory::DefaultCategory);
    EXPECT_EQ(collider.getGroupIndex(), 0);
    EXPECT_EQ(collider.getFixture()->GetDensity(), 0.0F);
    EXPECT_EQ(collider.getBody(), body);
    EXPECT_EQ(collider.getGameObject(), body.getGameObject());
}

TEST_F(ColliderTest, CategoriesChangeAndAreTested) {
    RigidBody body = makeBody({0.0F, 0.0F}, BodyDef())->getBody();
    ColliderDef def;
    def.collision_mask = 0x00ff;
    def.group_index = 3;
    def.tag = -7;
    Collider collider = body.createBoxCollider(def, {1.0F, 1.0F}, {}, 0.0F);
    collider.setCollisionCategory(CollisionCategory::GameCategory2);
    EXPECT_TRUE(collider.hasCollisionCategory(6)) << "categories 4 share a bit with 6";
    EXPECT_FALSE(collider.hasCollisionCategory(CollisionCategory::GameCategory1));
    collider.addCollisionCategory(CollisionCategory::GameCategory9);
    EXPECT_EQ(collider.getCollisionCategories(), 4 | 32768);
    collider.removeCollisionCategory(4);
    EXPECT_EQ(collider.getCollisionCategories(), 32768);
    EXPECT_EQ(collider.getCollisionMask(), 0x00ff) << "mask and group stay";
    EXPECT_EQ(collider.getGroupIndex(), 3);
    EXPECT_EQ(collider.getTag(), -7);
    collider.setFriction(0.9F);
    collider.setRestitution(0.4F);
    EXPECT_FLOAT_EQ(collider.getFriction(), 0.9F);
    EXPECT_FLOAT_EQ(collider.getRestitution(), 0.4F);
}

TEST_F(ColliderTest, AColliderKeptPastItsBodyReadsEmpty) {
    RigidBody body = makeBall({0.0F, 0.0F});
    Collider collider = body.getColliderByIndex(0);
    body.getGameObject().get()->destroy();
    steps(1);
    EXPECT_FALSE(collider.isValid());
    EXPECT_EQ(collider.getFixture(), nullptr);
    collider.setFriction(1.0F);
    collider.addCollisionCategory(2);
    EXPECT_FALSE(collider.hasCollisionCategory(~0));
    EXPECT_FALSE(collider.getBody().isValid());
    EXPECT_FALSE(collider.getGameObject());
}

}  // namespace
}  // namespace kr::test
