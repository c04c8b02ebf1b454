#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/pyro/PyroComponentSystem.h"
#include "engine/hydra/pyro/PyroEmitterRenderComponent.h"
#include "engine/scene/input/InputEvent.h"
#include "engine/scene/input/InputEventSet.h"
#include "engine/scene/input/TouchEvent.h"
#include "game/Coin.h"
#include "game/EnemySpawner.h"
#include "game/FlyingBoost.h"
#include "game/NativeBox2DCoinComponent.h"
#include "game/NativeCameraComponent.h"
#include "game/NativeEnemyBehavior.h"
#include "game/NativeIntroNinjaComponent.h"
#include "game/NativeJumpbootsBehavior.h"
#include "game/NativeNinjaComponent.h"
#include "game/Structure.h"
#include "tests/game/BehaviorWorldFixture.h"
#include "tests/game/NinjaModel.h"
#include "tests/game/NinjaWorldFixture.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

using engine::hydra::DefaultComponentSystem;
using engine::hydra::GameObject;
using engine::input::TouchEvent;

// What the two runs share: a touch as the player makes it, and what must hold once the thrust has
// carried the ninja over its apex.
class RunFixture : public NinjaWorldFixture {
protected:
    // A touch of `type` on the screen's left half, handed to the world as one input set.
    void touch(std::int32_t type) {
        TouchEvent event;
        event.setType(type);
        event.setLocation({0.25F, 0.0F});
        engine::input::InputEventSet set;
        set.insert(&event);
        world->onInputEvents(set, world->getDt());
    }

    // One thrust a step while the juice lasted, the landing found on the high block once the fall
    // began, and the touch's end reaching the script; `predicted` gets the time the script was told.
    void expectThrustOverTheApex(bool passedUp, int thrusts, int predictedAt, float& predicted) {
        EXPECT_TRUE(passedUp);
        EXPECT_EQ(std::stoi(eval("return ninja.thrusts")), thrusts);
        ASSERT_GT(predictedAt, 0) << "the ninja started to fall";
        ASSERT_EQ(eval("return tostring(ninja.fell)"), "nil") << "a landing was found";
        EXPECT_EQ(std::stof(eval("return ninja.depth")), 1.0F) << "the high block's depth, 2 - 1";
        predicted = std::stof(eval("return ninja.time"));

        touch(TouchEvent::TouchEnd);
        EXPECT_EQ(eval("return tostring(ninja.m_touching)"), "false");
    }
};

class NinjaWorldTest : public RunFixture {
protected:
    [[nodiscard]] int defaultSystems() const {
        int count = 0;
        for (const auto& system : world->getComponentSystems()) {
            count += system->classInfo().isA(DefaultComponentSystem::staticClassInfo()) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(NinjaWorldTest, CreationRegistersTheNativeBehavioursWithTheOneDefaultSystem) {
    EXPECT_EQ(countMessages("NINJA WORLD CREATED"), 1);
    EXPECT_EQ(defaultSystems(), 1);
    auto* defaults = world->getComponentSystem<DefaultComponentSystem>();
    ASSERT_NE(defaults, nullptr);
    for (const engine::casting::class_info* type :
         {&game::NativeCameraComponent::staticClassInfo(), &game::NativeNinjaComponent::staticClassInfo(),
          &game::FlyingBoost::staticClassInfo(), &game::Coin::staticClassInfo(),
          &game::NativeBox2DCoinComponent::staticClassInfo(), &game::Structure::staticClassInfo(),
          &game::EnemySpawner::staticClassInfo(), &game::NativeEnemyBehavior::staticClassInfo(),
          &engine::hydra::LuaBehavior::staticClassInfo()}) {
        EXPECT_TRUE(defaults->isRegistered(*type)) << type->m_name;
    }
    // Made by native code alone.
    EXPECT_FALSE(defaults->isRegistered(game::NativeJumpbootsBehavior::staticClassInfo()));
    EXPECT_FALSE(defaults->isRegistered(game::NativeIntroNinjaComponent::staticClassInfo()));

    // A default system the scripts added before the creation takes the registrations.
    auto early = std::make_unique<game::NinjaWorld>();
    early->initialize();
    auto* added = static_cast<DefaultComponentSystem*>(
        early->addComponentSystem(std::make_unique<DefaultComponentSystem>()));
    early->created();
    int count = 0;
    for (const auto& system : early->getComponentSystems()) {
        count += system->classInfo().isA(DefaultComponentSystem::staticClassInfo()) ? 1 : 0;
    }
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(added->isRegistered(game::NativeNinjaComponent::staticClassInfo()));
    EXPECT_TRUE(added->isRegistered(game::EnemySpawner::staticClassInfo()));
    early->destroy();
}

TEST_F(NinjaWorldTest, ANativeBehaviourIsOnePerObject) {
    engine::hydra::GameObject* const player = makeObject({0, 0, 0});
    auto* const first = player->addComponent<game::NativeNinjaComponent>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(player->addComponent<game::NativeNinjaComponent>(), first) << "the first one comes back";

    engine::hydra::GameObject* const block = makeObject({0, 0, 0});
    ASSERT_NE(block->addComponent<game::Structure>(), nullptr);
    const std::int32_t before = block->getComponentCount();
    EXPECT_EQ(block->addComponent<game::EnemySpawner>(), nullptr) << "another behaviour of the family";
    EXPECT_EQ(block->getComponentCount(), before);
}

// One event of a frame: 'S' a touch that starts at normalised x, 'E' one that ends, 'T' one that
// goes on, 'C' a cancelled one, 'K' an event that is no touch.
struct Event {
    char kind;
    float x = 0.3F;
};

struct RoutingCase {
    const char* name;
    std::vector<Event> events;
    bool paused;
    const char* player;  // "live", "none" (no m_ninja), "gone" (destroyed), "number"
    const char* expected;
};

TEST_F(NinjaWorldTest, TouchesReachThePlayersScript) {
    const RoutingCase cases[] = {
        {"one start, left half", {{'S', -0.2F}}, false, "live", "start:true"},
        {"x exactly 0 is not the left half", {{'S', 0.0F}}, false, "live", "start:false"},
        {"two starts: only the first", {{'S', 0.2F}, {'S', -0.3F}}, false, "live", "start:false"},
        {"an unknown event, then a start", {{'K'}, {'S', -0.1F}}, false, "live", "unknown:2 start:true"},
        {"after a delivery the rest is not scanned", {{'S'}, {'K'}}, false, "live", "start:false"},
        {"an end in the frame of another touch's start",
         {{'S', -0.1F}, {'E'}},
         false,
         "live",
         "start:true end"},
        {"a start in the frame of another touch's end", {{'E'}, {'S'}}, false, "live", "end start:false"},
        {"two ends: one", {{'E'}, {'E'}}, false, "live", "end"},
        {"going on is skipped, cancelled is unknown", {{'T'}, {'C'}}, false, "live", "unknown:2"},
        {"paused: an end still arrives", {{'E'}}, true, "live", "end"},
        {"paused: the start is skipped, the end is not", {{'S'}, {'E'}}, true, "live", "end"},
        {"no player", {{'S'}, {'E'}, {'K'}}, false, "none", "unknown:3"},
        {"a destroyed player", {{'S'}, {'E'}}, false, "gone", ""},
        {"m_ninja is no handle", {{'E'}}, false, "number", ""},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_scriptErrors.clear();
        ASSERT_EQ(
            run("calls = {}\n"
                "player = { processInput = function(self, kind, left)\n"
                "  assert(self == player)\n"
                "  calls[#calls + 1] = kind == 'TouchStart' and ('start:' .. tostring(left)) or 'end' end }\n"
                "scene = { unknownInputEvents = function(self, w, set)\n"
                "  assert(self == scene and w ~= nil)\n"
                "  calls[#calls + 1] = 'unknown:' .. set:size() end }"),
            "");
        engine::hydra::GameObject* const object = makeObject({0, 0, 0});
        lua_getglobal(L, "player");
        const engine::hydra::LuaTableInitialData data(krlb::Ref::fromStack(L, -1));
        lua_pop(L, 1);
        ASSERT_NE(object->addComponent<engine::hydra::LuaBehavior>(&data), nullptr);
        const std::string player = c.player;
        if (player == "live" || player == "gone") {
            setGlobalHandle("h", object);
            ASSERT_EQ(run("scene.m_ninja = h"), "");
        } else if (player == "number") {
            ASSERT_EQ(run("scene.m_ninja = 5"), "");
        }
        if (player == "gone") {
            object->destroy();
        }
        lua_getglobal(L, "scene");
        world->setLua(krlb::Ref::fromStack(L, -1));
        lua_pop(L, 1);
        world->setPaused(c.paused);

        std::vector<std::unique_ptr<engine::input::InputEvent>> owned;
        engine::input::InputEventSet set;
        for (const Event& e : c.events) {
            if (e.kind == 'K') {
                owned.push_back(std::make_unique<engine::input::InputEvent>());
            } else {
                auto touch = std::make_unique<TouchEvent>();
                touch->setType(e.kind == 'S'   ? TouchEvent::TouchStart
                               : e.kind == 'E' ? TouchEvent::TouchEnd
                               : e.kind == 'T' ? TouchEvent::Touching
                                               : TouchEvent::TouchCancelled);
                touch->setLocation({e.x, 0.1F});
                owned.push_back(std::move(touch));
            }
            set.insert(owned.back().get());
        }
        world->handleInputEvents(set, 1.0F / 60.0F);
        EXPECT_EQ(eval("return table.concat(calls, ' ')"), c.expected);
        EXPECT_TRUE(s_scriptErrors.empty()) << s_scriptErrors.front();
        world->setPaused(false);
        world->setLua(krlb::Ref());
        object->destroy();
        collect();
    }
}

}  // namespace
}  // namespace kr::test

namespace kr::test {
namespace {

// The player's script of the run: a touch in the running state starts a thrust with half a second
// of juice; "thrust" lifts the ninja at 5 units a second while juice is left.
const char* const kRunnerScript =
    "{ m_state = 0, m_thrust_juice = 0, m_touching = false, thrusts = 0,"
    "  processInput = function(self, kind, left)"
    "    if kind == 'TouchStart' then"
    "      self.m_touching = true"
    "      if self.m_state == 0 then self.m_state = 1; self.m_thrust_juice = 0.5 end"
    "    else self.m_touching = false end end,"
    "  thrust = function(self, dt)"
    "    if self.m_thrust_juice > 0 then"
    "      local v = self.body:getLinearVelocity()"
    "      self.body:setLinearVelocity(v2f(v.x, 5))"
    "      self.thrusts = self.thrusts + 1"
    "    end end,"
    "  depthTransition = function(self, depth, time) self.depth = depth; self.time = time end,"
    "  predictFall = function(self) self.fell = true end }";

TEST_F(NinjaWorldTest, AScriptedRunOverTwoStructures) {
    const float dt = world->getDt();
    // The course: a long block at the front, and a higher one a row behind that reaches over it.
    GameObject* const course = makeObject({0.0F, 0.0F, 0.0F}, "course");
    auto* const low = addBehavior<game::Structure>(course->spawn().get(), "low", "{}");
    auto* const high = addBehavior<game::Structure>(course->spawn().get(), "high", "{}");
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    low->construct(0, {0.0F, 0.0F}, 0, 20, 0, "test://block.mesh", "test://block.png");
    high->construct(0, {0.0F, 3.0F}, 1, 40, 0, "test://block.mesh", "test://block.png");
    const float highTop = 2.9F;

    // The player: a 1 x 1 box (collider 0) over four sensors and a side circle (collider 5).
    GameObject* const player = makeObject({2.0F, 0.42F, 0.0F}, "ninja");
    auto* const body = addBody(player, engine::hydra::box2d::BodyDef::kDynamic);
    engine::hydra::box2d::RigidBody rigid = body->getBody();
    engine::hydra::box2d::ColliderDef main;
    main.density = 1.0F;
    main.friction = 0.0F;
    main.collision_categories = 4;
    main.collision_mask = 1;
    (void)rigid.createBoxCollider(main, {1.0F, 1.0F}, {0.0F, 0.0F}, 0.0F);
    engine::hydra::box2d::ColliderDef sensor;
    sensor.is_trigger = true;
    sensor.collision_mask = 0;
    for (int i = 0; i < 4; ++i) {
        (void)rigid.createCircleCollider(sensor, 0.1F, {0.0F, 0.0F});
    }
    engine::hydra::box2d::ColliderDef side;
    side.collision_categories = 32;
    side.collision_mask = 2;
    (void)rigid.createCircleCollider(side, 0.3F, {0.2F, 0.0F});
    auto* const ninja = addBehavior<game::NativeNinjaComponent>(player, "ninja", kRunnerScript);
    ASSERT_NE(ninja, nullptr);
    krlb::push(L, static_cast<engine::hydra::box2d::BasicPhysicsComponent*>(body));
    lua_setglobal(L, "ninjaBody");
    setGlobalHandle("ninjaHandle", player);
    ASSERT_EQ(run("ninja.body = ninjaBody\nscene = { m_ninja = ninjaHandle }"), "");
    lua_getglobal(L, "scene");
    world->setLua(krlb::Ref::fromStack(L, -1));
    lua_pop(L, 1);
    ninja->setup(-10.0F, 0.0F, -0.52F, -0.52F, 8.0F);

    // An enemy waits at x 20 for the ninja to come within 3 + 4 of it.
    GameObject* const enemy = makeObject({20.0F, 0.5F, 0.0F}, "enemy");
    ASSERT_NE(addBehavior<engine::hydra::LuaBehavior>(
                  enemy, "enemy", "{ activateAttackPattern = function(self) self.started = stepNumber end }"),
              nullptr);
    auto* const spawner = addBehavior<game::EnemySpawner>(makeObject({0, 0, 0}), "spawner", "{}");
    spawner->setup(engine::hydra::GameObjectHandle(player));
    spawner->addWaitingEnemy(engine::hydra::GameObjectHandle(enemy), 4.0F);

    int stepNumber = 0;
    std::vector<float> xs;
    auto step = [&] {
        ++stepNumber;
        lua_pushinteger(L, stepNumber);
        lua_setglobal(L, "stepNumber");
        steps(1);
        xs.push_back(body->getBody().getPosition().x);
    };

    // Running: above the cap the speed falls by 0.6 dt of itself a step, to the first value at or
    // below 8, and stays there on the friction-free block.
    body->setLinearVelocity({12.0F, 0.0F});
    const int runSteps = 30;
    const std::vector<double> speeds = ninjaModel("for v in run_speed(12, 8, 1/30, 30): print(v)");
    ASSERT_EQ(speeds.size(), static_cast<std::size_t>(runSteps));
    for (int k = 0; k < runSteps; ++k) {
        step();
        SCOPED_TRACE(k);
        EXPECT_NEAR(body->getLinearVelocity().x, speeds[k], 1e-4);
        EXPECT_NEAR(body->getLinearVelocity().y, 0.0F, 0.05F) << "running on the low block";
    }
    EXPECT_LE(body->getLinearVelocity().x, 8.0F);
    EXPECT_GT(body->getLinearVelocity().x, 7.8F);

    // A touch: the thrust runs while the juice lasts, however long the touch is held.
    touch(TouchEvent::TouchStart);
    const int thrustSteps = 60;
    const std::vector<double> juice = ninjaModel(
        "seen, left = drain(0.5, 1/30, 61)\nprint(sum(1 for j in seen if j > 0))\nfor j in seen[1:]: "
        "print(j)");
    ASSERT_EQ(juice.size(), 1U + thrustSteps);
    bool passedUp = false;
    int predictedAt = -1;
    for (int k = 0; k < thrustSteps; ++k) {
        step();
        SCOPED_TRACE(k);
        EXPECT_NEAR(std::stof(eval("return ninja.m_thrust_juice")), juice[1 + k], 1e-6);
        const float bottom = body->getBody().getPosition().y - 0.5F;
        const float top = bottom + 1.0F;
        if (top > highTop && bottom < highTop) {
            passedUp = true;
            EXPECT_EQ(rigid.getColliderByIndex(0).getCollisionCategories(), 8)
                << "rising through the high block";
            EXPECT_EQ(rigid.getColliderByIndex(5).getCollisionCategories(), 8);
        }
        if (predictedAt < 0 && body->getLinearVelocity().y < 0.0F) {
            EXPECT_GT(bottom, highTop) << "the apex is above the high block";
            ninja->predictLandingDepth();
            predictedAt = stepNumber;
            break;
        }
    }
    float predicted = 0.0F;
    ASSERT_NO_FATAL_FAILURE(
        expectThrustOverTheApex(passedUp, static_cast<int>(juice[0]), predictedAt, predicted));

    // The fall: the ninja lands on the high block from above when the prediction said, its lead
    // of 0.1 s taken off.
    int landedAt = -1;
    for (int k = 0; k < 60 && landedAt < 0; ++k) {
        const float before = body->getLinearVelocity().y;
        step();
        if (before < 0.0F && body->getLinearVelocity().y > before * 0.5F) {
            landedAt = stepNumber;
        }
    }
    ASSERT_GT(landedAt, 0) << "the ninja landed";
    // The predicted crossing falls within the step in which the contact stopped the fall.
    const float landing = static_cast<float>(landedAt - predictedAt) * dt;
    EXPECT_LE(predicted + 0.1F, landing + 1e-3F);
    EXPECT_GT(predicted + 0.1F, landing - dt - 1e-3F);
    steps(5);
    EXPECT_NEAR(body->getBody().getPosition().y, highTop + 0.5F, 0.03F) << "standing on the high block";
    EXPECT_NEAR(body->getLinearVelocity().y, 0.0F, 0.05F);
    EXPECT_EQ(rigid.getColliderByIndex(0).getCollisionCategories(), 4);
    EXPECT_EQ(rigid.getColliderByIndex(5).getCollisionCategories(), 32);

    // The enemy started in the first step in which the ninja's x came within reach.
    int expectedStart = -1;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (20.0F <= xs[i] + 3.0F + 4.0F) {
            // The spawner runs after the physics of the step that moved the ninja there.
            expectedStart = static_cast<int>(i) + 1;
            break;
        }
    }
    ASSERT_GT(expectedStart, 0);
    EXPECT_EQ(std::stoi(eval("return enemy.started or -1")), expectedStart);
    EXPECT_TRUE(spawner->getWaitingEnemies().empty());
    EXPECT_TRUE(s_scriptErrors.empty()) << s_scriptErrors.front();
}

}  // namespace
}  // namespace kr::test

namespace kr::test {
namespace {

// The run's world with the game's script classes bound, so that a script can build the course and
// set up the behaviours through their script members.
class ScriptedRunTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        game::registerGameBindings(L);
        world->addComponentSystem(std::make_unique<engine::hydra::pyro::PyroComponentSystem>());
        BehaviorWorldTest::mountCollectEffects();
        krlb::push(L, static_cast<engine::hydra::BasicWorld*>(world));
        lua_setglobal(L, "world");
    }

    // The live objects that show a particle effect.
    [[nodiscard]] int effects() const {
        std::vector<GameObject*> roots;
        world->getGameObjectManager()->collectRoots(roots);
        int shown = 0;
        for (GameObject* const object : roots) {
            shown +=
                !object->isDestroyed() &&
                        object->getComponent<engine::hydra::pyro::PyroEmitterRenderComponent>() != nullptr
                    ? 1
                    : 0;
        }
        return shown;
    }
};

// The course of the run, made by its script: a long block at the front and a higher one a row
// behind it that reaches over it, a row of coins on the low block, the player (a 1 x 1 box over
// four sensors and a side circle; the first sensor is the one that meets coins), an enemy that
// waits at x 20 for the player to come within 3 + 4 of it, and a flying boost with its path points.
const char* const kCourseScript = R"(
    local function object(x, y)
        local o = world:createGameObject()
        o.position = v3f(x, y, 0)
        return o
    end
    local course = object(0, 0)
    low = course:spawn():addComponent(Structure.class_info(), {})
    low:construct(0, v2f(0, 0), 0, 20, 0, 'test://block.mesh', 'test://block.png')
    high = course:spawn():addComponent(Structure.class_info(), {})
    high:construct(0, v2f(0, 3), 1, 40, 0, 'test://block.mesh', 'test://block.png')
    local row = course:spawn()
    coins = {}
    for i = 1, 4 do
        local coin = row:spawn()
        coin.position = v3f(4 + 1.5 * i, 0.42, 0)
        coins[i] = { m_value = i, m_doubler = 1 }
        coin:addComponent(NativeBox2DCoinComponent.class_info(), coins[i])
    end

    player = object(2, 0.42)
    body = player:addComponent(BasicPhysicsComponent.class_info(),
                               {body_type = RigidBody.DynamicBody, fixed_rotation = true})
    rigid = body:getBody()
    rigid:createBoxCollider({density = 1, friction = 0, collision_categories = 4, collision_mask = 1},
                            v2f(1, 1), v2f(0, 0), 0)
    rigid:createCircleCollider({density = 0, collision_categories = 1, collision_mask = 1}, 0.5, v2f(0, 0))
    for i = 2, 4 do rigid:createCircleCollider({is_trigger = true, collision_mask = 0}, 0.1, v2f(0, 0)) end
    rigid:createCircleCollider({collision_categories = 32, collision_mask = 2}, 0.3, v2f(0.2, 0))
    ninja = { m_state = 0, m_thrust_juice = 0, m_touching = false, thrusts = 0, body = body,
        processInput = function(self, kind, left)
            if kind == 'TouchStart' then
                self.m_touching = true
                if self.m_state == 0 then self.m_state = 1; self.m_thrust_juice = 0.5 end
            else self.m_touching = false end
        end,
        thrust = function(self, dt)
            if self.m_thrust_juice > 0 then
                local v = self.body:getLinearVelocity()
                self.body:setLinearVelocity(v2f(v.x, 5))
                self.thrusts = self.thrusts + 1
            end
        end,
        depthTransition = function(self, depth, time) self.depth = depth; self.time = time end,
        predictFall = function(self) self.fell = true end }
    runner = player:addComponent(NativeNinjaComponent.class_info(), ninja)
    runner:setup(-10, 0, -0.52, -0.52, 8)
    scene.m_ninja = player

    local foe = object(20, 0.5)
    enemy = { activateAttackPattern = function(self) self.started = stepNumber end }
    foe:addComponent(LuaBehavior.class_info(), enemy)
    spawner = object(0, 0):addComponent(EnemySpawner.class_info(), {})
    spawner:setup(player)
    spawner:addWaitingEnemy(foe, 4)
    body:setLinearVelocity(v2f(12, 0))

    rider = object(0, 0)
    boost = rider:addComponent(FlyingBoost.class_info(),
        { m_intermediates = { v3f(1, 2, 0.5), v3f(2.5, 2, -0.5), v3f(4, 6, 0), v3f(6, 1, 1), v3f(8, 1.5, 0) } })
)";

TEST_F(ScriptedRunTest, ARunThatItsScriptBuilds) {
    const float dt = world->getDt();
    // The world's table comes first: the coins take it when they are attached.
    ASSERT_EQ(run("scene = { m_shadow = false, worth = {}, addCoin = function(self, v)\n"
                  "    self.worth[#self.worth + 1] = v .. '@' .. stepNumber end }"),
              "");
    lua_getglobal(L, "scene");
    world->setLua(krlb::Ref::fromStack(L, -1));
    lua_pop(L, 1);
    ASSERT_EQ(run(kCourseScript), "");
    const float highTop = 2.9F;

    int stepNumber = 0;
    std::vector<float> xs;
    std::vector<int> shown;  // the collect effects shown after each step
    const auto x = [&] { return std::stof(eval("return body:getBody().position.x")); };
    const auto vx = [&] { return std::stof(eval("return body:getLinearVelocity().x")); };
    const auto vy = [&] { return std::stof(eval("return body:getLinearVelocity().y")); };
    const auto y = [&] { return std::stof(eval("return body:getBody().position.y")); };
    const auto categories = [&](int collider) {
        return std::stoi(eval("return rigid:getColliderByIndex(" + std::to_string(collider) +
                              "):hasCollisionCategory(8) and 8 or (rigid:getColliderByIndex(" +
                              std::to_string(collider) + "):hasCollisionCategory(4) and 4 or 32)"));
    };
    auto step = [&] {
        ++stepNumber;
        lua_pushinteger(L, stepNumber);
        lua_setglobal(L, "stepNumber");
        steps(1);
        xs.push_back(x());
        shown.push_back(effects());
    };

    // Running at the cap: above it the speed falls by 0.6 dt of itself a step.
    const std::vector<double> speeds = ninjaModel("for v in run_speed(12, 8, 1/30, 30): print(v)");
    ASSERT_EQ(speeds.size(), 30U);
    for (std::size_t k = 0; k < speeds.size(); ++k) {
        step();
        SCOPED_TRACE(k);
        EXPECT_NEAR(vx(), speeds[k], 1e-4);
        EXPECT_NEAR(vy(), 0.0F, 0.05F) << "running on the low block";
    }

    // A held touch thrusts while the juice lasts.
    touch(TouchEvent::TouchStart);
    const std::vector<double> juice = ninjaModel(
        "seen, left = drain(0.5, 1/30, 61)\nprint(sum(1 for j in seen if j > 0))\nfor j in seen[1:]: "
        "print(j)");
    ASSERT_EQ(juice.size(), 61U);
    bool passedUp = false;
    int predictedAt = -1;
    for (int k = 0; k < 60 && predictedAt < 0; ++k) {
        step();
        SCOPED_TRACE(k);
        EXPECT_NEAR(std::stof(eval("return ninja.m_thrust_juice")), juice[1 + k], 1e-6);
        const float bottom = y() - 0.5F;
        if (bottom + 1.0F > highTop && bottom < highTop) {
            passedUp = true;
            EXPECT_EQ(categories(0), 8) << "rising through the high block";
            EXPECT_EQ(categories(5), 8);
        }
        if (vy() < 0.0F) {
            EXPECT_GT(bottom, highTop) << "the apex is above the high block";
            ASSERT_EQ(run("runner:predictLandingDepth()"), "");
            predictedAt = stepNumber;
        }
    }
    float predicted = 0.0F;
    ASSERT_NO_FATAL_FAILURE(
        expectThrustOverTheApex(passedUp, static_cast<int>(juice[0]), predictedAt, predicted));

    // The landing on the high block, from above, when the prediction said (its lead of 0.1 s off).
    int landedAt = -1;
    for (int k = 0; k < 60 && landedAt < 0; ++k) {
        const float before = vy();
        step();
        if (before < 0.0F && vy() > before * 0.5F) {
            landedAt = stepNumber;
        }
    }
    ASSERT_GT(landedAt, 0) << "the ninja landed";
    const float landing = static_cast<float>(landedAt - predictedAt) * dt;
    EXPECT_LE(predicted + 0.1F, landing + 1e-3F);
    EXPECT_GT(predicted + 0.1F, landing - dt - 1e-3F);
    steps(5);
    EXPECT_NEAR(y(), highTop + 0.5F, 0.03F) << "standing on the high block";
    EXPECT_EQ(categories(0), 4);
    EXPECT_EQ(categories(5), 32);

    // The coins: each collected once, in the step after the one that first brought the player's
    // coin circle (0.5) over its sensor (0.1), with its worth, and its collect effect started.
    // The effects last a second, longer than the row takes: after each coin's step one more shows.
    std::string expectedWorth;
    int collected = 0;
    for (int i = 1; i <= 4; ++i) {
        const float coinX = 4.0F + 1.5F * static_cast<float>(i);
        for (std::size_t k = 0; k < xs.size(); ++k) {
            if (std::abs(xs[k] - coinX) < 0.6F) {
                const std::size_t at = k + 1;  // the index of the step after, from 0
                expectedWorth += (i > 1 ? " " : "") + std::to_string(i) + "@" + std::to_string(at + 1);
                ++collected;
                ASSERT_LT(at, shown.size());
                EXPECT_EQ(shown[at - 1], i - 1) << "coin " << i;
                EXPECT_EQ(shown[at], i) << "coin " << i;
                break;
            }
        }
    }
    EXPECT_EQ(collected, 4) << "the run passes every coin";
    EXPECT_EQ(eval("return table.concat(scene.worth, ' ')"), expectedWorth);
    EXPECT_EQ(eval("local n = 0 for _, c in ipairs(coins) do n = n + (c.m_eaten and 1 or 0) end return n"),
              "4");

    // The enemy started in the first step that brought the ninja within reach.
    int expectedStart = -1;
    for (std::size_t i = 0; i < xs.size() && expectedStart < 0; ++i) {
        if (20.0F <= xs[i] + 3.0F + 4.0F) {
            expectedStart = static_cast<int>(i) + 1;
        }
    }
    ASSERT_GT(expectedStart, 0);
    EXPECT_EQ(std::stoi(eval("return enemy.started or -1")), expectedStart);

    // The boost rides along its path points as the model of its springs and path walk does: the
    // first step runs inside setActive with 0.016 s, then one a world step while the script moves it.
    ASSERT_EQ(run("boost:setActive(true, false, 0)"), "");
    std::vector<std::pair<float, float>> seen{
        {std::stof(eval("return rider.y")), std::stof(eval("return rider.z"))}};
    std::ostringstream model;
    model.precision(9);
    model
        << "import sys\nsys.path.insert(0, '" << sourceDir() << "/tests/game')\nimport flying_boost\n"
        << "xs = [0.0] + [0.1 * k for k in range(1, 61)]\ndts = [0.016] + [" << dt << "] * 60\n"
        << "for p in flying_boost.ride([(1, 2, 0.5), (2.5, 2, -0.5), (4, 6, 0), (6, 1, 1), (8, 1.5, 0)], 0, "
           "[float(__import__('numpy').float32(x)) for x in xs], dts):\n    print('%.9g %.9g' % p[:2])\n";
    for (int k = 1; k <= 60; ++k) {
        ASSERT_EQ(run("rider.x = " + std::to_string(k) + " * 0.1"), "");
        steps(1);
        seen.emplace_back(std::stof(eval("return rider.y")), std::stof(eval("return rider.z")));
    }
    std::istringstream expected(runPython(model.str()));
    std::size_t compared = 0;
    for (float ey = 0, ez = 0; expected >> ey >> ez; ++compared) {
        ASSERT_LT(compared, seen.size());
        SCOPED_TRACE(compared);
        EXPECT_NEAR(seen[compared].first, ey, 1e-4F);
        EXPECT_NEAR(seen[compared].second, ez, 1e-4F);
    }
    EXPECT_EQ(compared, seen.size());
    EXPECT_TRUE(s_scriptErrors.empty()) << s_scriptErrors.front();
}

}  // namespace
}  // namespace kr::test
