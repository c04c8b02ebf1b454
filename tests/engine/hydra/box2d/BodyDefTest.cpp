#include <box2d/b2_body.h>
#include <gtest/gtest.h>

#include "engine/hydra/box2d/BodyDef.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"

namespace kr::test {
namespace {

using engine::hydra::box2d::BodyDef;

using BodyDefTest = PhysicsTest;

TEST_F(BodyDefTest, DefaultsAreBox2Ds) {
    const BodyDef def;
    b2BodyDef converted;
    def.toBox2D(converted);
    const b2BodyDef box2d;
    EXPECT_EQ(converted.type, box2d.type);
    EXPECT_EQ(converted.allowSleep, box2d.allowSleep);
    EXPECT_EQ(converted.awake, box2d.awake);
    EXPECT_EQ(converted.fixedRotation, box2d.fixedRotation);
    EXPECT_EQ(converted.enabled, box2d.enabled);
    EXPECT_EQ(converted.bullet, false);
    EXPECT_EQ(converted.gravityScale, 1.0F);
    EXPECT_EQ(def.tag, 0);
}

TEST_F(BodyDefTest, TableKeysOfTheirScriptTypeOverrideTheDefaults) {
    struct Case {
        const char* table;
        BodyDef expected;
    };
    const auto with = [](auto change) {
        BodyDef def;
        change(def);
        return def;
    };
    const Case cases[] = {
        {"{}", BodyDef()},
        {"{body_type = 2.9}", with([](BodyDef& d) { d.body_type = 2; })},
        {"{body_type = '1'}", with([](BodyDef& d) { d.body_type = 1; })},
        {"{linear_velocity = v2f(1, -2), angular_velocity = 3}", with([](BodyDef& d) {
             d.linear_velocity = {1.0F, -2.0F};
             d.angular_velocity = 3.0F;
         })},
        {"{linear_damping = 0.5, angular_damping = 0.25, tag = 7}", with([](BodyDef& d) {
             d.linear_damping = 0.5F;
             d.angular_damping = 0.25F;
             d.tag = 7;
         })},
        {"{auto_lock = false, initially_awake = false, fixed_rotation = true, initially_active = false}",
         with([](BodyDef& d) {
             d.auto_lock = false;
             d.initially_awake = false;
             d.fixed_rotation = true;
             d.initially_active = false;
         })},
        // Values of another script type keep their defaults: booleans are read only from booleans.
        {"{auto_lock = 0, fixed_rotation = 'yes', linear_velocity = {1, 2}, body_type = true, tag = 'x'}",
         BodyDef()},
        {"{unknown = 5, BODY_TYPE = 2}", BodyDef()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        BodyDef def;
        def.readTable(table(c.table));
        EXPECT_EQ(def.body_type, c.expected.body_type);
        EXPECT_EQ(def.linear_velocity, c.expected.linear_velocity);
        EXPECT_EQ(def.angular_velocity, c.expected.angular_velocity);
        EXPECT_EQ(def.linear_damping, c.expected.linear_damping);
        EXPECT_EQ(def.angular_damping, c.expected.angular_damping);
        EXPECT_EQ(def.auto_lock, c.expected.auto_lock);
        EXPECT_EQ(def.initially_awake, c.expected.initially_awake);
        EXPECT_EQ(def.fixed_rotation, c.expected.fixed_rotation);
        EXPECT_EQ(def.initially_active, c.expected.initially_active);
        EXPECT_EQ(def.tag, c.expected.tag);
    }
}

TEST_F(BodyDefTest, AFieldWhoseReadRaisesKeepsItsDefault) {
    BodyDef def;
    def.readTable(table("setmetatable({}, {__index = function(t, k) error('no ' .. k) end})"));
    EXPECT_EQ(def.body_type, BodyDef::kStatic);
    EXPECT_FALSE(s_scriptErrors.empty()) << "the error is reported, not raised";
}

}  // namespace
}  // namespace kr::test
