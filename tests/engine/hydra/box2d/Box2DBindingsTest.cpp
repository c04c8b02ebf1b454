// The physics as scripts see it: the hostile-value table over every physics class, a scene built by a
// script end to end, and the binding's own decisions (defaults, units, conversions, results).

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/HydraBindings.h"
#include "engine/hydra/box2d/Box2DBindings.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/Collision.h"
#include "engine/hydra/box2d/CollisionEnd.h"
#include "engine/hydra/box2d/CollisionStart.h"
#include "engine/hydra/box2d/CollisionStay.h"
#include "engine/hydra/box2d/TriggerCancel.h"
#include "engine/hydra/box2d/TriggerEnter.h"
#include "engine/hydra/box2d/TriggerExit.h"
#include "krlb/Stack.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace kr::test {
namespace {

using namespace engine::hydra;
using namespace engine::hydra::box2d;
using V2f = Vector2<float>;

// Scripts get the world, its physics system as "physics" and makeBody(x, y[, type[, class]]), which
// returns the object, its physics component and the component's body at (x, y).
constexpr const char* kPrelude = R"lua(
physics = world:getComponentSystem(Box2DComponentSystem.class_info())
function makeBody(x, y, kind, class)
  local o = world:createGameObject()
  local c = o:addComponent((class or BasicPhysicsComponent).class_info(),
                           {body_type = kind or RigidBody.DynamicBody})
  local b = c:getBody()
  b:setTransform(v2f(x, y), 0)
  return o, c, b
end
)lua";

class Box2DBindingsTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        engine::hydra::registerBindings(L);
        engine::lua::registerBox2DBindings(L);
        engine::lua::registerBox2DRagdollBindings(L);
        krlb::push(L, world.get());
        lua_setglobal(L, "world");
        lua_register(L, "newMessage", &newMessage);
        krlb::Stack<Collision>::push(L, Collision(V2f(1.0F, 2.0F), V2f(0.0F, 1.0F), true, 3.0F));
        lua_setglobal(L, "someCollision");
        ASSERT_EQ(run(kPrelude), "");
    }

    // newMessage(class name): a message of that class the script owns.
    static int newMessage(lua_State* L) {
        const std::string name = luaL_checkstring(L, 1);
        const GameObjectHandle other;
        const Collision collision(V2f(1.0F, 2.0F), V2f(0.0F, 1.0F), false, 0.5F);
        if (name == "CollisionStart") {
            krlb::push(L, std::make_unique<CollisionStart>(other, Collider(), Collider(), collision));
        } else if (name == "CollisionStay") {
            krlb::push(L, std::make_unique<CollisionStay>(other, Collider(), Collider(), collision));
        } else if (name == "CollisionEnd") {
            krlb::push(L, std::make_unique<CollisionEnd>(other, Collider(), Collider()));
        } else if (name == "TriggerEnter") {
            krlb::push(L, std::make_unique<TriggerEnter>(other));
        } else if (name == "TriggerCancel") {
            krlb::push(L, std::make_unique<TriggerCancel>(other));
        } else {
            krlb::push(L, std::make_unique<TriggerExit>(other));
        }
        return 1;
    }

    // Each `code` evaluated against its expected text.
    void expectResults(const std::vector<std::pair<std::string, std::string>>& cases) {
        for (const auto& [code, expected] : cases) {
            EXPECT_EQ(eval(code), expected) << code;
        }
    }
};

TEST_F(Box2DBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const std::string objectKill = "function(c, o) o:destroy() end";
    std::vector<HostileClass> classes = {
        {"Box2DComponentSystem", "function() return physics end", ""},
        {"Collider",
         "function() local o, c, b = makeBody(0, 0) return b:createCircleCollider({}, 1, v2f(0, 0)), o end",
         ""},
        {"Collision", "function() return someCollision end", ""},
        {"QueryFilter", "function() return QueryFilter() end", ""},
        {"RigidBody", "function() local o, c, b = makeBody(0, 0) return b, o end", ""},
        {"CallbackSignal", "function() return JointBreakability().on_break end", ""},
        {"TypedCallbackSignal<void (const Joint&)>", "function() return JointBreakability().on_break end",
         ""},
        {"JointBreakability", "function() return JointBreakability() end", ""},
        {"JointAngleLimit", "function() return JointAngleLimit() end", ""},
        {"JointTranslationLimit", "function() return JointTranslationLimit() end", ""},
        {"JointMotor", "function() return JointMotor() end", ""},
        {"JointSoftness", "function() return JointSoftness() end", ""},
        {"Joint",
         "function() local a, _, ab = makeBody(0, 0) local b, _, bb = makeBody(1, 0) "
         "return ab:createWeldJoint(bb, v2f(0.5, 0), JointBreakability()), {a, b} end",
         ""},
        {"PhysicsComponent", "function() local o, c = makeBody(0, 0) return c, o end", objectKill},
        {"BasicPhysicsComponent", "function() local o, c = makeBody(0, 0) return c, o end", objectKill},
        {"CompositePhysicsComponent",
         "function() local o, c = makeBody(0, 0, 2, CompositePhysicsComponent) return c, o end", objectKill},
        {"Box2DBehavior",
         "function() local o = world:createGameObject() return o:addComponent(Box2DBehavior.class_info(), "
         "{}), o "
         "end",
         objectKill},
        {"RagdollComponent",
         "function() local o = world:createGameObject() "
         "return o:addComponent(Box2DSkeletonRagdollComponent.class_info()), o end",
         objectKill},
        {"Box2DSkeletonRagdollComponent",
         "function() local o = world:createGameObject() "
         "return o:addComponent(Box2DSkeletonRagdollComponent.class_info()), o end",
         objectKill},
    };
    for (const char* message : {"CollisionStart", "CollisionStay", "CollisionEnd", "TriggerEnter",
                                "TriggerCancel", "TriggerExit"}) {
        classes.push_back({message, std::string("function() return newMessage('") + message + "') end", ""});
    }
    const HostileReport report = runHostileTable(L, classes);
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GT(report.members, 350) << report.calls << " calls, " << report.mustRaise << " had to raise";
    EXPECT_GT(report.mustRaise, 10000);
    // Only what the entity core's classes give every component, system and message, and the casts,
    // are written by hand.
    const std::vector<std::string> inherited = {"getWorld",    "destroy",           "getGameObject",
                                                "isDestroyed", "requestProcessing", "id",
                                                "exact_cast",  "fast_cast"};
    for (const std::string& member : report.unsigned_members) {
        const std::string name = member.substr(member.find_first_of(":.") + 1);
        EXPECT_TRUE(name == "__eq" || name.rfind("_is", 0) == 0 ||
                    std::find(inherited.begin(), inherited.end(), name) != inherited.end())
            << member;
    }
    steps(2);
}

TEST_F(Box2DBindingsTest, BindsEveryClassOnceInItsOrder) {
    for (const char* name : {"Box2DComponentSystem",
                             "Collider",
                             "Collision",
                             "QueryFilter",
                             "RigidBody",
                             "JointBreakability",
                             "JointAngleLimit",
                             "JointTranslationLimit",
                             "JointMotor",
                             "JointSoftness",
                             "Joint",
                             "PhysicsComponent",
                             "BasicPhysicsComponent",
                             "CompositePhysicsComponent",
                             "RagdollComponent",
                             "Box2DSkeletonRagdollComponent",
                             "Box2DBehavior",
                             "CollisionStart",
                             "CollisionStay",
                             "CollisionEnd",
                             "TriggerEnter",
                             "TriggerCancel",
                             "TriggerExit"}) {
        EXPECT_EQ(eval(std::string("return type(") + name + ")"), "table") << name;
    }
    EXPECT_EQ(s_bindingErrors, std::vector<std::string>{});
    engine::lua::registerBox2DBindings(L);
    EXPECT_EQ(s_bindingErrors, std::vector<std::string>{});
    expectResults({
        {"return tostring(physics == Box2DComponentSystem.fast_cast(physics))", "true"},
        {"local o, c = makeBody(0, 0, 2, CompositePhysicsComponent) "
         "return tostring(PhysicsComponent.fast_cast(c) ~= nil) .. "
         "tostring(BasicPhysicsComponent.exact_cast(c))",
         "truenil"},
        {"return tostring(JointBreakability().on_break)", "TypedCallbackSignal"},
        // Without a skeleton a ragdoll lists no bone.
        {"local o, c, b = makeBody(0, 0, 2, CompositePhysicsComponent) "
         "local r = o:addComponent(Box2DSkeletonRagdollComponent.class_info()) "
         "return tostring(RagdollComponent.fast_cast(r) == r) .. tostring(r:addBone('Arm', b))",
         "truefalse"},
    });
}

// A scene built by a script: a ball falls onto a ground box and its behaviour hears the collision,
// a welded box breaks its joint and calls the script, a ray and the overlap queries find what the
// geometry says they must.
TEST_F(Box2DBindingsTest, ScriptBuildsAPhysicsSceneEndToEnd) {
    ASSERT_EQ(run(R"lua(
log = {}
local go, gc, ground = makeBody(0, 0, RigidBody.StaticBody)
ground:createBoxCollider({collision_mask = 0xFFFF, tag = 1}, v2f(10, 1), v2f(0, 0))
local bo, bc, b = makeBody(0, 3)
ball = b
ballCollider = ball:createCircleCollider({density = 1, collision_mask = 0xFFFF, tag = 7}, 0.5, v2f(0, 0))
-- Inside the ball, in a category the ball does not collide with.
local io, ic, inner = makeBody(0, 3, RigidBody.StaticBody)
inner:createBoxCollider({collision_categories = Collision.GameCategory1, collision_mask = Collision.GameCategory1,
                         tag = 9}, v2f(0.2, 0.2), v2f(0, 0))
go.label = "ground"
bo.label = "ball"
local behavior = bo:addComponent(Box2DBehavior.class_info(), {})
behavior.lua = {onCollisionStart = function(self, m)
  log[#log + 1] = "start:" .. m.other.label .. ":" .. m.owned_collider.tag .. ":" .. m.collider.tag
  normal = m.collision.normal
end}
-- A box welded to a static anchor by a joint that any load breaks.
local ao, ac, anchor = makeBody(20, 0, RigidBody.StaticBody)
local co, cc, hung = makeBody(21, 0)
hung:createBoxCollider({density = 1}, v2f(1, 1), v2f(0, 0))
local br = JointBreakability()
br.max_reaction_force = 0.001
local signal = br.on_break
signal:connect(function(j) log[#log + 1] = "broke:" .. j.type end)
br.on_break = signal
weld = anchor:createWeldJoint(hung, v2f(20.5, 0), br)
kept = weld.on_break
)lua"),
              "");
    expectResults({
        {"return weld.type", "4"},
        {"local h = physics:rayCastFindClosest(v2f(0, 10), v2f(0, -10), QueryFilter()) "
         "return string.format('%d %.3f %.3f %.3f %.3f', h.collider.tag, h.intersection_point.y, h.t, "
         "h.normal.x, h.normal.y)",
         "7 3.500 0.325 0.000 1.000"},
        {"return tostring(physics:rayCastFindClosest(v2f(-3, 10), v2f(-3, 9), QueryFilter()))", "nil"},
        {"local t = {} for _, c in ipairs(physics:findAllCollidersInAABB(v2f(-1, -1), v2f(1, 4), "
         "QueryFilter())) "
         "do t[#t + 1] = c.tag end table.sort(t) return table.concat(t, ',')",
         "1,7,9"},
        {"return #physics:findAllCollidersInAABB(v2f(1, 4), v2f(-1, -1), QueryFilter())", "3"},
        {"local f = QueryFilter() f.collision_mask = Collision.GameCategory1 "
         "local r = physics:findAllCollidersInCircle(v2f(0, 3), 0.1, f) return #r .. ':' .. r[1].tag",
         "1:9"},
        {"local r = physics:findAllCollidersWithCollider(ballCollider, QueryFilter()) return #r .. ':' .. "
         "r[1].tag",
         "1:9"},
        {"return #physics:findAllCollidersInCircle(v2f(0, 3), nil, QueryFilter.dynamicBodies())", "1"},
    });
    steps(90);
    expectResults({
        {"return table.concat(log, ' ')", "broke:4 start:ground:7:1"},
        {"return string.format('%.2f %.2f', math.abs(normal.x), normal.y)", "0.00 -1.00"},
        {"return string.format('%.1f', ball.position.y)", "1.0"},
        {"return weld.type .. tostring(weld.on_break) .. tostring(weld:getBodyA():isValid())", "0nilfalse"},
        {"kept:connect(function() end) return 'kept'", "kept"},
    });
    EXPECT_EQ(s_scriptErrors, std::vector<std::string>{});
}

// A joint's own signal takes a connected function at once; a function that raises is reported and
// the physics goes on; a spring ignores its second argument.
TEST_F(Box2DBindingsTest, JointSignalsAndSprings) {
    ASSERT_EQ(run(R"lua(
log = {}
local function hang(x)
  local _, _, anchor = makeBody(x, 0, RigidBody.StaticBody)
  local _, _, hung = makeBody(x + 1, 0)
  hung:createBoxCollider({density = 1}, v2f(1, 1), v2f(0, 0))
  return anchor, hung
end
local a1, h1 = hang(0)
direct = a1:createWeldJoint(h1, v2f(0.5, 0), JointBreakability())
direct.breakable = true
direct.max_reaction_force = 0.001
direct.on_break:connect(function(j) log[#log + 1] = "direct:" .. j.type end)
local a2, h2 = hang(10)
local br = JointBreakability()
br.max_reaction_force = 0.001
local s = br.on_break
s:connect(function() error("raised on purpose") end)
br.on_break = s
raising = a2:createDistanceJoint(h2, v2f(10, 0), v2f(11, 0), br, JointSoftness())
local _, _, p = makeBody(20, 0)
local _, _, q = makeBody(23, 0)
springA = p:createSpringJoint(q, v2f(0, 0), JointSoftness(), JointTranslationLimit())
springB = p:createSpringJoint(q, QueryFilter(), JointSoftness(), JointTranslationLimit(), true)
)lua"),
              "");
    expectResults({
        {"return raising.type .. ' ' .. raising:getStartLength() .. ' ' .. raising.length", "5 1 1"},
        {"return springA.type .. springB.type .. springA:getStartLength() .. springB:getStartLength() .. "
         "springA.length .. tostring(springA.breakable)",
         "66333false"},
    });
    steps(3);
    expectResults({
        {"return table.concat(log, ' ')", "direct:4"},
        {"return direct.type .. raising.type .. springA.type", "006"},
    });
    ASSERT_EQ(s_scriptErrors.size(), 1U);
    EXPECT_NE(s_scriptErrors[0].find("raised on purpose"), std::string::npos) << s_scriptErrors[0];
}

// What the binding itself decides, each against the value it must give.
TEST_F(Box2DBindingsTest, DefaultsUnitsAndConversions) {
    ASSERT_EQ(run(R"lua(
local o, c, b = makeBody(0, 0)
body, comp = b, c
first = b:createCircleCollider({}, 0.5, v2f(0, 0))
trigger = b:createCircleCollider({is_trigger = 1, friction = "0.7"}, 0.5, v2f(1, 0))
last = b:createBoxCollider({is_trigger = true, restitution = 0.5}, v2f(1, 1), v2f(0, 0), 0.5)
local _, _, other = makeBody(2, 0)
other:createCircleCollider({density = 1}, 0.5, v2f(0, 0))
rev = b:createRevoluteJoint(other, v2f(1, 0), JointAngleLimit(), JointMotor(), JointBreakability())
)lua"),
              "");
    expectResults({
        // Query filters and categories.
        {"local f = QueryFilter(1, 'x', {}) return tostring(f.dynamic_bodies_only) .. f.collision_mask .. "
         "tostring(f.awake_only) .. tostring(f.high_precision)",
         "false65535falsetrue"},
        {"local f = QueryFilter() f:removeCollisionMask() f:addCollisionMask() return f.collision_mask",
         "65535"},
        {"local f = QueryFilter() f:removeCollisionMask(Collision.DefaultCategory) return f.collision_mask",
         "65534"},
        {"return Collision.GameCategory9 .. ' ' .. Collision.GameCategory8 .. ' ' .. "
         "Collision.NoCollisionCategory",
         "32768 256 0"},
        {"return tostring(QueryFilter.dynamicBodiesLowP().high_precision) .. "
         "tostring(QueryFilter.dynamicBodies().dynamic_bodies_only)",
         "falsetrue"},
        {"return tostring(pcall(function() QueryFilter.all().awake_only = true end))", "false"},
        // Collider definitions.
        {"return first:getBody():getColliderByIndex(0).tag .. tostring(first.friction) .. ' ' .. "
         "tostring(trigger.friction)",
         "00.20000000298023 0"},
        {"return tostring(first:hasCollisionCategory(Collision.DefaultCategory)) .. "
         "tostring(first:hasCollisionCategory(Collision.GameCategory1))",
         "truefalse"},
        {"first:setCollisionCategory() return tostring(first:hasCollisionCategory(0xFFFF))", "false"},
        {"first:addCollisionCategory(0x18000) return "
         "tostring(first:hasCollisionCategory(Collision.GameCategory9))",
         "true"},
        {"return body:getColliderByIndex(2).restitution .. ' ' .. body:getColliderByIndex(99).restitution .. "
         "' ' .. "
         "body:getColliderByIndex(-4).restitution",
         "0.5 0.5 0"},
        // A number is no truth value: that trigger is solid, and solid colliders alone are found.
        {"return #physics:findAllCollidersInCircle(v2f(1, 0), 0.1, QueryFilter()) .. "
         "#physics:findAllCollidersInCircle(v2f(0, 0), 0.1, QueryFilter())",
         "11"},
        // Joints.
        {"rev.lower_angle_limit = -90 rev.upper_angle_limit = 90 "
         "return string.format('%.4f %.4f', rev.lower_angle_limit, rev.upper_angle_limit)",
         "-90.0000 90.0000"},
        {"rev.max_reaction_force = -5 return rev.max_reaction_force", "5"},
        {"return rev.length .. rev.getStartLength(rev) .. rev.type .. tostring(rev.motor_enabled)",
         "011true"},
        {"rev.label = 12 return rev.label", "12"},
        {"local m = JointMotor() return m.speed .. ' ' .. m.max_torque", "10 100"},
        {"local s = JointSoftness() return string.format('%g %g %g', s.frequency_hz, s.damping_ratio, "
         "s.initial_compression_ratio)",
         "2 0.2 1"},
        {"local br = JointBreakability() return tostring(br.max_reaction_force > 3.4e38 and br.max_torque > "
         "3.4e38)",
         "true"},
        {"return Joint.SpringJoint .. Joint.PulleyJoint .. Joint.HingeJoint .. RigidBody.KinematicBody",
         "6721"},
        // Components.
        {"comp:setAngularVelocity(3) comp:setAngularVelocity() return comp:getAngularVelocity()", "0"},
        {"comp:setBodyType() return body.body_type", "0"},
        {"comp:setBodyType(RigidBody.DynamicBody) comp:applyForce(v2f(1, 0)) comp:applyForce(v2f(1, 0), "
         "v2f(0, 1)) "
         "return tostring(pcall(comp.applyForce, comp, 3)) .. "
         "tostring(pcall(comp.applyForce, comp, v2f(1, 0), v2f(0, 0), v2f(0, 0)))",
         "falsefalse"},
        {"local n = 0 comp:visitBodies(function(b) n = n + 1 end) return n", "1"},
    });
    EXPECT_NE(run("QueryFilter.all().awake_only = true"), "");
    EXPECT_NE(run("comp:applyLinearImpulse(1)"), "");
}

TEST_F(Box2DBindingsTest, GravityReadsThroughAndMessagesAreReadOnlyCopies) {
    expectResults({
        {"local g = physics.gravity physics.gravity = v2f(0, -20) return g.x .. ' ' .. g.y", "0 -20"},
        {"physics:addDebugVars(physics) return physics.render_world_debug", "false"},
        {"return string.format('%g %g %g %g', someCollision.position.x, someCollision.normal.y, "
         "someCollision.approach_velocity, newMessage('CollisionStart').collision.normal.y)",
         "1 -1 3 1"},
        {"local m = newMessage('TriggerEnter') local a, b = m.other, m.other return tostring(rawequal(a, b)) "
         ".. "
         "tostring(a == b)",
         "falsetrue"},
    });
    for (const char* property : {"other", "collider", "owned_collider", "collision"}) {
        const std::string error = run(std::string("newMessage('CollisionStart').") + property + " = 1");
        EXPECT_NE(error.find("non-writable"), std::string::npos) << property << ": " << error;
    }
}

// Handles held past their objects read empty, never freed memory.
TEST_F(Box2DBindingsTest, HandlesKeptPastTheirObjectsReadEmpty) {
    ASSERT_EQ(run(R"lua(
local o, c, b = makeBody(0, 0, RigidBody.DynamicBody, CompositePhysicsComponent)
obj, comp, body = o, c, b
sub = c:createSubBody(v2f(3, 0))
sub:createCircleCollider({}, 0.5, v2f(0, 0))
c:createSubBody(v2f(4, 0), 1)
collider = b:createCircleCollider({}, 0.5, v2f(0, 0))
)lua"),
              "");
    expectResults({
        {"return sub.body_type .. ' ' .. sub.rotation .. ' ' .. sub.position.x", "0 0 3"},
        {"local order = {} comp:visitBodies(function(b) order[#order + 1] = b.position.x end) "
         "return table.concat(order, ',')",
         "0,3,4"},
        {"comp:visitBodies(function(b) error('boom') end) return 'went on'", "went on"},
    });
    EXPECT_EQ(s_scriptErrors.size(), 3U);
    ASSERT_EQ(run("obj:destroy()"), "");
    steps(1);
    expectResults({
        {"return tostring(body:isValid()) .. tostring(sub:isValid()) .. collider.friction .. "
         "tostring(collider:getBody():isValid()) .. body.mass .. tostring(body.can_sleep)",
         "falsefalse0false0true"},
        {"return tostring(pcall(comp.getMass, comp))", "false"},
        {"body.awake = true collider.friction = 3 collider:setCollisionCategory(1) return 'ignored'",
         "ignored"},
    });
}

}  // namespace
}  // namespace kr::test
