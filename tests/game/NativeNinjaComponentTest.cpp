/*
 * Checks the player's native component against a Lua table of hooks and a small Python model of
 * the same arithmetic. A test builds a body and the component with makeNinja, calls setup, writes
 * fields and velocities, and then calls process or predictLandingDepth directly, so that gravity
 * and contacts do not blur the result. What the component did is read back from three places: the
 * global table `ninja`, the list `calls` that the hooks fill, and the body's velocity and collider
 * categories. Makers must run in order, body before colliders and setup before the first step.
 * Loops that build a new player per case destroy the old one and tick the world before going on.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/Resources.h"
#include "game/NativeNinjaComponent.h"
#include "os/model/File.h"
#include "tests/game/NinjaModel.h"
#include "tests/game/NinjaWorldFixture.h"
#include "tests/support/ModelFiles.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::box2d::BasicPhysicsComponent;
using engine::hydra::box2d::BodyDef;
using engine::hydra::box2d::ColliderDef;
using engine::hydra::box2d::RigidBody;
using game::NativeNinjaComponent;

// The step handed to process. At 1/30 s the juice falls by 0.0333333 a step, and the damping above
// the cap takes 0.6 * 1/30 = 0.02 of the speed, so 10 becomes 9.8.
constexpr float kDt = 1.0F / 30.0F;

// The player's hooks note their calls in `calls`; "thrust" also counts in thrusts.
const char* const kNinjaTable =
    "{ thrusts = 0,"
    "  thrust = function(self, dt) self.thrusts = self.thrusts + 1; self.thrust_dt = dt end,"
    "  depthTransition = function(self, depth, time) calls[#calls + 1] = 'depth'; self.depth = depth;"
    "    self.time = time end,"
    "  predictFall = function(self) calls[#calls + 1] = 'fall' end,"
    "  assignRenderObjectAndSkeleton = function(self, object, skeleton) self.model = object;"
    "    self.skeleton = skeleton end }";

// Adds the player and its Lua table to the world of the fixture. The table is also the global
// `ninja`, so a test's Lua snippets write to the very fields the component reads, and see what it
// writes.
class NativeNinjaComponentTest : public NinjaWorldFixture {
protected:
    // `calls` must exist before a hook can run: the hooks append at `#calls + 1`, which raises a
    // Lua error while the global is nil.
    void SetUp() override {
        NinjaWorldFixture::SetUp();
        ASSERT_EQ(run("calls = {}"), "");
    }

    // A player of a 1 x 1 box (collider 0, category 4), four sensors and a circle (collider 5,
    // category 32) on a fixed-rotation dynamic body.
    NativeNinjaComponent* makeNinja(const Vector3<float>& at, bool withBody = true) {
        // Colliders are addressed by index in order of creation, so the order below is part of the
        // contract: box 0, sensors 1 to 4, circle 5. An extra collider in between would shift the
        // circle away from index 5, where the tests look for it.
        player = makeObject(at, "ninja");
        if (withBody) {
            body = addBody(player, BodyDef::kDynamic);
            RigidBody rigid = body->getBody();
            // Category 4 here and 32 on the circle are the values the tests expect back after a
            // fall. The mask and group have values of their own so that a switch that touched more
            // than the category would show.
            ColliderDef main;
            main.density = 1.0F;
            main.friction = 0.0F;
            main.collision_categories = 4;
            main.collision_mask = 1;
            main.group_index = -2;
            (void)rigid.createBoxCollider(main, {1.0F, 1.0F}, {0.0F, 0.0F}, 0.0F);
            // Four sensors fill the indices between the two colliders that switch. Their category
            // 16 differs from those the component writes, so a switch applied to the whole range
            // would be noticed.
            ColliderDef sensor;
            sensor.is_trigger = true;
            sensor.collision_categories = 16;
            sensor.collision_mask = 0;
            for (int i = 0; i < 4; ++i) {
                (void)rigid.createCircleCollider(sensor, 0.1F, {0.0F, 0.0F});
            }
            ColliderDef side;
            side.collision_categories = 32;
            side.collision_mask = 2;
            (void)rigid.createCircleCollider(side, 0.3F, {0.2F, 0.0F});
        }
        // Runs the table's source anew, so a second player starts with fresh fields and `ninja`
        // then names the new table, no longer the old one.
        ninja = addBehavior<NativeNinjaComponent>(player, "ninja", kNinjaTable);
        return ninja;
    }

    // std::stof throws on text such as "nil", so a field the component failed to write ends the
    // test with an exception instead of passing as 0.
    [[nodiscard]] float number(const std::string& expression) {
        return std::stof(eval("return " + expression));
    }
    [[nodiscard]] std::int32_t category(int index) const {
        return body->getBody().getColliderByIndex(index).getCollisionCategories();
    }

    // Set by makeNinja and not owned here: the world's objects hold the components. Once a loop
    // destroys its player, these pointers must not be used until the next makeNinja replaces them.
    GameObject* player = nullptr;
    BasicPhysicsComponent* body = nullptr;
    NativeNinjaComponent* ninja = nullptr;
};

// Covers the speed cap and the choice of when to thrust. The cap of 8 is the last argument of
// setup. In state 0 a speed of 10 drops to 10 * 0.98 = 9.8 and the vertical part goes to 0, while
// 8 itself is not above the cap and keeps its -2. States 1 and 3 thrust while held, and m_touching
// has to be the boolean true: the number 1 does not count.
TEST_F(NativeNinjaComponentTest, AStepThrustsDrainsTheJuiceAndHoldsTheRunningSpeed) {
    struct Case {
        const char* name;
        const char* fields;  // Lua assignments, the first to a field of the table
        Vector2<float> velocity;
        Vector2<float> expectedVelocity;
        int expectedThrusts;
    };
    // The velocity after one step (no world step: the physics does not move it) and the hook calls.
    const Case cases[] = {
        {"state 0 above the cap: damped, vertical speed dropped", "m_state = 0", {10, -2}, {9.8F, 0}, 0},
        {"state 0 at the cap: untouched", "m_state = 0", {8, -2}, {8, -2}, 0},
        {"state 1 is not capped", "m_state = 1", {10, -2}, {10, -2}, 0},
        {"held in state 1 thrusts", "m_state = 1; ninja.m_touching = true", {0, 0}, {0, 0}, 1},
        {"held in state 3 thrusts", "m_state = 3; ninja.m_touching = true", {0, 0}, {0, 0}, 1},
        {"held in state 0 does not", "m_state = 0; ninja.m_touching = true", {0, 0}, {0, 0}, 0},
        {"held in state 4 does not", "m_state = 4; ninja.m_touching = true", {0, 0}, {0, 0}, 0},
        {"a touching flag that is no boolean", "m_state = 1; ninja.m_touching = 1", {0, 0}, {0, 0}, 0},
        {"a state that is no number reads as 0",
         "m_state = 'one'; ninja.m_touching = true",
         {10, 1},
         {9.8F, 0},
         0},
        {"a fractional state truncates", "m_state = 1.9; ninja.m_touching = true", {0, 0}, {0, 0}, 1},
    };
    // One player serves all the cases, so whatever a case sets has to be cleared before the next.
    makeNinja({0, 0, 0});
    ninja->setup(-10.0F, 0.0F, -0.52F, -0.52F, 8.0F);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The string ends in "ninja." and the case's text completes it, which is why the first
        // assignment there has no prefix and the later ones spell it out. Without the reset to
        // nil, a held touch would carry over into a case that does not mention it.
        ASSERT_EQ(run(std::string("ninja.m_state = nil; ninja.m_touching = nil; ninja.thrusts = 0; ninja.") +
                      c.fields),
                  "");
        body->setLinearVelocity(c.velocity);
        ninja->process(kDt);
        const Vector2<float> v = body->getLinearVelocity();
        EXPECT_NEAR(v.x, c.expectedVelocity.x, 1e-5);
        EXPECT_NEAR(v.y, c.expectedVelocity.y, 1e-5);
        EXPECT_EQ(number("ninja.thrusts"), static_cast<float>(c.expectedThrusts));
    }
    // The reset leaves thrust_dt alone, so this reads the value from the last case that thrust,
    // the fractional state. The hook gets the step's own dt.
    EXPECT_NEAR(number("ninja.thrust_dt"), kDt, 1e-7);
}

TEST_F(NativeNinjaComponentTest, TheJuiceDrainsByTheStepUntilItIsGone) {
    makeNinja({0, 0, 0});
    ninja->setup(-10.0F, 0.0F, -0.52F, -0.52F, 8.0F);
    // A hook that spends juice of its own is overwritten by the drain of the juice read before it.
    ASSERT_EQ(run("ninja.m_state = 1; ninja.m_touching = true; ninja.m_thrust_juice = 0.01\n"
                  "ninja.thrust = function(self) self.m_thrust_juice = 100 end"),
              "");
    // The model's drain gives the expected juice: one step takes 0.01 - 0.0333333 = -0.0233333.
    // The result is not clamped at zero, and juice at or below zero is not drained further, so
    // steps two and three expect the same number.
    const std::vector<double> model = ninjaModel("seen, left = drain(0.01, 1/30, 3)\nprint(left)");
    ASSERT_EQ(model.size(), 1U);
    for (int step = 0; step < 3; ++step) {
        ASSERT_EQ(run("ninja.thrust = nil"), "");
        ninja->process(kDt);
        if (step == 0) {
            ASSERT_EQ(run("ninja.thrust = function(self) self.m_thrust_juice = 100 end"), "");
        }
        // After the first step the juice stays at what it dropped to.
        EXPECT_NEAR(number("ninja.m_thrust_juice"), model[0], 1e-7) << "step " << step;
    }
    EXPECT_NEAR(model[0], -0.0233333, 1e-6);

    // The drain overwrites what the hook wrote in the same step.
    ASSERT_EQ(run("ninja.m_thrust_juice = 0.5"), "");
    ninja->process(kDt);
    // With juice to spare, one step takes exactly dt: 0.5 - 0.0333333 = 0.4666667.
    EXPECT_NEAR(number("ninja.m_thrust_juice"), 0.5F - kDt, 1e-6);
}

// Follows the switch through its states. An upward speed gives colliders 0 and 5 category 8, and
// the first step that is not rising gives them 4 and 32 again. The component remembers which set
// is in force, and writes only when that changes or when the restore is forced.
TEST_F(NativeNinjaComponentTest, RisingSwitchesTheTerrainCollidersOnceAndFallingSwitchesThemBack) {
    makeNinja({0, 0, 0});
    ninja->setup(-10.0F, 0.0F, -0.52F, -0.52F, 8.0F);
    // Kept for comparison, since the switch may change the category alone.
    const std::int32_t mask0 = body->getBody().getColliderByIndex(0).getCollisionMask();
    const std::int32_t group0 = body->getBody().getColliderByIndex(0).getGroupIndex();
    body->setLinearVelocity({0.0F, 0.5F});
    ninja->process(kDt);
    EXPECT_EQ(category(0), 8);
    EXPECT_EQ(category(5), 8);
    EXPECT_EQ(category(1), 16) << "the colliders between are left alone";
    EXPECT_FALSE(ninja->areTerrainCollidersNormal());
    EXPECT_EQ(body->getBody().getColliderByIndex(0).getCollisionMask(), mask0);
    EXPECT_EQ(body->getBody().getColliderByIndex(0).getGroupIndex(), group0);

    // Category 2 is a marker that the component does not write itself, so a repeated write would
    // replace it. The speed is still 0.5 upwards: no world step ran, and a speed under the cap is
    // left as it is.
    body->getBody().getColliderByIndex(0).setCollisionCategory(2);
    ninja->process(kDt);
    EXPECT_EQ(category(0), 2) << "rising again changes nothing";

    // Zero is the edge case: a vertical speed of exactly 0 already counts as no longer rising.
    body->setLinearVelocity({0.0F, 0.0F});
    ninja->process(kDt);
    EXPECT_EQ(category(0), 4);
    EXPECT_EQ(category(5), 32);
    EXPECT_TRUE(ninja->areTerrainCollidersNormal());

    // The same marker tells the two restores apart: unforced, the call returns without a write
    // because the colliders are already normal; forced, it writes both categories anyway.
    body->getBody().getColliderByIndex(0).setCollisionCategory(2);
    ninja->restoreTerrainColliders(false);
    EXPECT_EQ(category(0), 2) << "not forced while normal: nothing";
    ninja->restoreTerrainColliders(true);
    EXPECT_EQ(category(0), 4) << "forced: set again";
    EXPECT_EQ(category(5), 32);
}

// Compares the prediction with the model for landing time, fall velocity and number of rays cast.
// A landing ends in the depthTransition hook with the depth and time, and no landing ends in
// predictFall.
TEST_F(NativeNinjaComponentTest, ThePredictionFindsTheLandingTheModelFinds) {
    struct Case {
        const char* name;
        Vector2<float> velocity;
        float gravity;
        const char* groundLabel;  // the object under the ninja, or nullptr for none
        float groundTop;
        const char* model;     // the model's call
        const char* expected;  // the hooks called
    };
    // The cases cover a plain fall, a rise whose downward path passes the player's own collider, a
    // landing too near for the usual lead, and three falls that meet nothing. The model strings
    // repeat the velocity, gravity and ground height of their case, so the two must be changed
    // together.
    const Case cases[] = {
        {"ground below foot A",
         {2.0F, -1.0F},
         -10.0F,
         "ground",
         -3.0F,
         "predict((0, 0), (2, -1), (0, -0.52), -10, ground_y=-3)",
         "depth"},
        {"rising, falling back past its own body, then the ground",
         {0.0F, 6.0F},
         -10.0F,
         "ground",
         -3.0F,
         "predict((0, 0), (0, 6), (0, -0.52), -10, ground_y=-3)",
         "depth"},
        {"ground just under the feet: the shortest time",
         {0.0F, -1.0F},
         -10.0F,
         "ground",
         -0.6F,
         "predict((0, 0), (0, -1), (0, -0.52), -10, ground_y=-0.6)",
         "depth"},
        {"above nothing",
         {3.0F, -0.5F},
         -10.0F,
         nullptr,
         0.0F,
         "predict((0, 0), (3, -0.5), (0, -0.52), -10)",
         "fall"},
        {"above nothing, held to the speed limit",
         {3.0F, 0.0F},
         -100.0F,
         nullptr,
         0.0F,
         "predict((0, 0), (3, 0), (0, -0.52), -100)",
         "fall"},
        {"rising fast: no ray at all",
         {0.0F, 30.0F},
         -10.0F,
         nullptr,
         0.0F,
         "predict((0, 0), (0, 30), (0, -0.52), -10)",
         "fall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run("calls = {}"), "");
        GameObject* ground = nullptr;
        if (c.groundLabel != nullptr) {
            // The box is 2 high, so its centre lies 1 below the wanted top: for a top of -3 the
            // centre is at -4. Its width of 40 reaches 20 to either side, beyond the sideways
            // travel of these falls. The z of -1.5 is the depth the hook must report.
            ground = makeObject({0.0F, c.groundTop - 1.0F, -1.5F}, c.groundLabel);
            BasicPhysicsComponent* const groundBody = addBody(ground, BodyDef::kStatic);
            (void)RigidBody(groundBody->getBody())
                .createBoxCollider(ColliderDef{}, {40.0F, 2.0F}, {0.0F, 0.0F}, 0.0F);
        }
        makeNinja({0, 0, 0});
        ninja->setup(c.gravity, 0.0F, -0.52F, -0.52F, 8.0F);
        body->setLinearVelocity(c.velocity);
        physics->setRenderRaycasts(true);
        // Rays are counted as a difference around the one call, so those recorded earlier do not
        // matter.
        const std::size_t raysBefore = physics->getRecordedRays().size();
        ninja->predictLandingDepth();
        const std::size_t rays = physics->getRecordedRays().size() - raysBefore;
        physics->setRenderRaycasts(false);

        // The model prints None for the time when nothing is hit, and ninjaModel turns that into
        // -1, so there are four numbers in either outcome.
        const std::vector<double> model = ninjaModel(std::string("time, rays, v = ") + c.model +
                                                     "\nprint(time)\nprint(rays)\nprint(v[0])\nprint(v[1])");
        ASSERT_EQ(model.size(), 4U);
        EXPECT_EQ(eval("return table.concat(calls, ' ')"), c.expected);
        EXPECT_EQ(eval("return tostring(ninja.m_depth_anticipated)"), "true");
        EXPECT_NEAR(number("ninja.m_fall_velocity.x"), model[2], 1e-4);
        EXPECT_NEAR(number("ninja.m_fall_velocity.y"), model[3], 1e-4);
        if (std::string(c.expected) == "depth") {
            EXPECT_NEAR(number("ninja.depth"), -1.5F, 1e-6);
            EXPECT_NEAR(number("ninja.time"), model[0], 1e-4);
            // The shortest time handed to the script. With the feet at -0.52 and the ground at
            // -0.6, the gap of 0.08 is crossed at 1 unit a second or faster in under 0.08 s;
            // taking off a lead of 0.1 s would give a negative time.
            EXPECT_GE(number("ninja.time"), 0.05F);
            // A ray a falling step for foot A, one for foot B in every step A missed.
            EXPECT_EQ(rays, static_cast<std::size_t>(2 * model[1] - 1));
        } else {
            // Without a hit both feet cast a ray in each falling step, so n steps give 2n rays,
            // against 2n - 1 when foot A ends the search. The fast rise has no falling step within
            // the prediction and expects 0.
            EXPECT_EQ(rays, static_cast<std::size_t>(2 * model[1]));
            // The limit of 60 holds for the length of the velocity, not for its vertical part
            // alone; the small excess allows for float rounding.
            EXPECT_LE(std::hypot(number("ninja.m_fall_velocity.x"), number("ninja.m_fall_velocity.y")),
                      60.001F);
        }
        // The ground has to be gone before the next case, or "above nothing" would still find the
        // one at -0.6. The tick lets the world finish with the destroyed objects.
        player->destroy();
        if (ground != nullptr) {
            ground->destroy();
        }
        steps(1);
    }
}

// The same bar is tried under two labels, so the label alone decides: a zipline under foot B gives
// a landing, a ledge there is ignored and the fall is predicted.
TEST_F(NativeNinjaComponentTest, OnlyAZiplineCountsUnderFootB) {
    for (const char* label : {"zipline", "ledge"}) {
        SCOPED_TRACE(label);
        ASSERT_EQ(run("calls = {}"), "");
        // A thin bar under foot B only (x 1), its top at y = -2.
        GameObject* const bar = makeObject({1.0F, -2.05F, 0.75F}, label);
        // The bar's centre at -2.05 and height of 0.1 put its top at -2, and its width of 0.2
        // covers x from 0.9 to 1.1.
        BasicPhysicsComponent* const barBody = addBody(bar, BodyDef::kStatic);
        (void)RigidBody(barBody->getBody())
            .createBoxCollider(ColliderDef{}, {0.2F, 0.1F}, {0.0F, 0.0F}, 0.0F);
        makeNinja({0, 0, 0});
        // The second argument shifts foot A by -1. With the body at x 1, foot A comes down at x 0,
        // clear of the bar, while foot B, with no shift, comes down on it.
        ninja->setup(-10.0F, -1.0F, -0.52F, -0.52F, 8.0F);
        // Foot B is at x 0; the body falls straight down with x at 1 for B's ray: move the body.
        body->setTransform({1.0F, 0.0F}, 0.0F);
        body->setLinearVelocity({0.0F, -1.0F});
        ninja->predictLandingDepth();
        const bool zipline = std::string(label) == "zipline";
        EXPECT_EQ(eval("return table.concat(calls, ' ')"), zipline ? "depth" : "fall");
        if (zipline) {
            EXPECT_NEAR(number("ninja.depth"), 0.75F, 1e-6);
            // The model starts at x 1, where the body was moved, and its ground at -2 matches the
            // bar's top.
            const std::vector<double> model = ninjaModel(
                "time, rays, v = predict((1, 0), (0, -1), (0, -0.52), -10, ground_y=-2)\nprint(time)");
            ASSERT_EQ(model.size(), 1U);
            EXPECT_NEAR(number("ninja.time"), model[0], 1e-4);
        }
        player->destroy();
        bar->destroy();
        steps(1);
    }
}

// Checks that a player without a body or physics system does nothing and reports it once, however
// many steps follow.
TEST_F(NativeNinjaComponentTest, WithoutItsObjectsTheNinjaIdlesWithOneWarning) {
    struct Case {
        const char* name;
        const char* warning;
    };
    const Case cases[] = {
        {"no physics component", "has no physics component"},
        {"the physics component removed after use", "has no physics component"},
        {"no Box2D system when attached", "no Box2D component system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages from an earlier case would otherwise count towards this one's single warning.
        prints.clear();
        ASSERT_EQ(run("calls = {}"), "");
        const std::string name = c.name;
        game::NinjaWorld* target = world;
        std::unique_ptr<game::NinjaWorld> bare;
        // The fixture's world already has its Box2D system, so this case needs another world to
        // attach the component before any such system exists.
        if (name == "no Box2D system when attached") {
            // A world of its own, given its physics only after the ninja came.
            target = spawn<game::NinjaWorld>(root());
        }
        GameObject* const object = target->createGameObject().get();
        auto* const component = [&] {
            EXPECT_EQ(run(std::string("ninja = ") + kNinjaTable), "");
            lua_getglobal(L, "ninja");
            const engine::hydra::LuaTableInitialData data(krlb::Ref::fromStack(L, -1));
            lua_pop(L, 1);
            return object->addComponent<NativeNinjaComponent>(&data);
        }();
        ASSERT_NE(component, nullptr);
        // Adding the system after the component is the point of this case: the missing system is
        // noticed on attaching, and its later arrival does not bring the prediction back.
        if (name == "no Box2D system when attached") {
            target->addComponentSystem(std::make_unique<engine::hydra::Box2DComponentSystem>());
        }
        if (name != "no physics component") {
            ASSERT_NE(addBody(object, BodyDef::kDynamic), nullptr);
        }
        component->setup(-10.0F, 0.0F, -0.52F, -0.52F, 8.0F);
        // A held touch in state 1 with juice left would both thrust and drain, so a component that
        // failed to idle would show in either field.
        ASSERT_EQ(run("ninja.m_state = 1; ninja.m_touching = true; ninja.m_thrust_juice = 1"), "");
        // Three rounds of a tick and a prediction give the component repeated chances to warn; the
        // count below still has to be 1.
        for (int i = 0; i < 3; ++i) {
            target->tick(target->getDt());
            component->predictLandingDepth();
        }
        if (name == "the physics component removed after use") {
            // The component has already worked with this body, so this checks that it does not
            // hold on to the removed one. A forced restore must cope with its absence too.
            object->removeComponent(object->getComponent<BasicPhysicsComponent>());
            for (int i = 0; i < 3; ++i) {
                target->tick(target->getDt());
                component->predictLandingDepth();
                component->restoreTerrainColliders(true);
            }
        }
        EXPECT_EQ(countMessages(c.warning), 1);
        if (name == "no physics component") {
            EXPECT_EQ(number("ninja.thrusts"), 0.0F) << "idle: no hook";
            EXPECT_EQ(number("ninja.m_thrust_juice"), 1.0F);
            // The body arrives: the ninja goes on.
            ASSERT_NE(addBody(object, BodyDef::kDynamic), nullptr);
            // A missing body is not remembered as final: the first tick after it arrives thrusts
            // once.
            target->tick(target->getDt());
            EXPECT_EQ(number("ninja.thrusts"), 1.0F);
        }
        if (name == "no Box2D system when attached") {
            EXPECT_EQ(eval("return #calls"), "0") << "nothing predicted";
        }
        // The object goes first and its world gets a tick to deal with that, before an extra world
        // is destroyed. The fixture's own world stays for the next case.
        object->destroy();
        target->tick(target->getDt());
        if (target != world) {
            target->destroy();
        }
    }
}

// Checks what construct adds below the player: a child with a turned transform, a skeleton
// instance and a scaled renderer, both of which are handed to the script's
// assignRenderObjectAndSkeleton hook.
TEST_F(NativeNinjaComponentTest, ConstructBuildsTheSkinnedModelInAChild) {
    // The fixture's SetUp adds no skeleton system, so it is added here before construct makes
    // skeleton components.
    world->addComponentSystem(std::make_unique<engine::hydra::SkeletonComponentSystem>());
    const std::string bytes = encodeModelFile(chainModelFile({"Root", "Hip"}));
    auto kit = os::model::File::read(bytes.data(), bytes.size());
    ASSERT_NE(kit, nullptr);
    // The resource takes over the parsed file, so `kit` is empty from here on. The metadata is
    // built before the skeleton is asked for.
    auto file = std::make_shared<engine::GrannyFileResource>(std::move(kit), nullptr);
    ASSERT_TRUE(file->buildMetadata());
    std::shared_ptr<engine::SkeletonResource> skeleton = file->getSkeletonResource(*file->getModels()[0]);
    ASSERT_NE(skeleton, nullptr);
    const engine::URI uri("test", "ninja.model");
    ASSERT_TRUE(engine::Resources::instance().fileLoaded(uri, skeleton, nullptr));

    makeNinja({0, 0, 0});
    ninja->construct("test://ninja.png", "test://ninja.model");
    ninja->construct("test://ninja.png", "test://ninja.model");
    EXPECT_EQ(player->getChildCount(), 2U) << "each call makes another model";
    GameObject* const model = player->getChild(0);
    ASSERT_NE(model, nullptr);
    const Vector3<float> euler = model->ensureTransform()->getEulerOrientation();
    // 1.5708 is pi / 2 in radians: the model is turned a quarter about the y axis.
    EXPECT_NEAR(euler.y, 1.5708F, 1e-5);
    EXPECT_NEAR(euler.x, 0.0F, 1e-6);
    auto* const skeletonComponent = model->getComponent<engine::hydra::SkeletonComponent>();
    ASSERT_NE(skeletonComponent, nullptr);
    EXPECT_NE(skeletonComponent->getInstance(), nullptr) << "the skeleton of the URI";
    auto* const render = model->getComponent<engine::hydra::SkeletonRenderComponent>();
    ASSERT_NE(render, nullptr);
    EXPECT_NEAR(render->getScale().x, 0.08707F, 1e-7);
    EXPECT_NEAR(render->getScale().z, 0.08707F, 1e-7);
    EXPECT_EQ(eval("return tostring(ninja.skeleton ~= nil and ninja.model ~= nil)"), "true");
    // A separate handle to the second child. The comparison in Lua therefore asks whether both
    // handles mean the same object.
    setGlobalHandle("second", player->getChild(1));
    EXPECT_EQ(eval("return tostring(ninja.model == second)"), "true") << "the hook hears of the newest";

    // The player and its models go first, then the test's own references, and the resource is
    // unloaded last. Resources is a single shared instance, so an entry left behind would still be
    // there for later tests in the same process.
    player->destroy();
    steps(1);
    file.reset();
    skeleton.reset();
    engine::Resources::instance().unload(uri, true);
}

}  // namespace
}  // namespace kr::test
