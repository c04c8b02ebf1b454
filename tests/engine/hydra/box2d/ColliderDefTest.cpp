#include <gtest/gtest.h>

#include "engine/hydra/box2d/ColliderDef.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"

namespace kr::test {
namespace {

using engine::hydra::box2d::ColliderDef;

using ColliderDefTest = PhysicsTest;

TEST_F(ColliderDefTest, TableKeysOverrideTheDefaults) {
    ColliderDef empty;
    empty.readTable(table("{}"));
    EXPECT_EQ(empty.density, 0.0F);
    EXPECT_EQ(empty.friction, 0.2F);
    EXPECT_EQ(empty.restitution, 0.0F);
    EXPECT_FALSE(empty.is_trigger);
    EXPECT_EQ(empty.group_index, 0);
    EXPECT_EQ(empty.collision_categories, 1);
    EXPECT_EQ(empty.collision_mask, 1);
    EXPECT_EQ(empty.tag, 0);

    ColliderDef full;
    full.readTable(
        table("{density = 2, friction = 0.5, restitution = 0.75, is_trigger = true, group_index = -3, "
              "collision_categories = 6, collision_mask = 65535, tag = 42}"));
    EXPECT_EQ(full.density, 2.0F);
    EXPECT_EQ(full.friction, 0.5F);
    EXPECT_EQ(full.restitution, 0.75F);
    EXPECT_TRUE(full.is_trigger);
    EXPECT_EQ(full.group_index, -3);
    EXPECT_EQ(full.collision_categories, 6);
    EXPECT_EQ(full.collision_mask, 65535);
    EXPECT_EQ(full.tag, 42);

    ColliderDef wrong;
    wrong.readTable(table("{density = 'heavy', is_trigger = 1, tag = {}}"));
    EXPECT_EQ(wrong.density, 0.0F);
    EXPECT_FALSE(wrong.is_trigger);
    EXPECT_EQ(wrong.tag, 0);
}

}  // namespace
}  // namespace kr::test
