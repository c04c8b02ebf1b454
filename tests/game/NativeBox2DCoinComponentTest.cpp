// Coins: their looks by value and shadow mode, the spin and the sensor, a row collected by a body
// that runs through it, the magnet hand-off, the flight to a boost's rider, and the objects a coin
// relies on when they are missing.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/core/URI.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/LoopTask.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/MoveOffsetTask.h"
#include "engine/hydra/RotateOffsetTask.h"
#include "engine/hydra/SequenceTask.h"
#include "engine/hydra/TaskComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/box2d/BasicPhysicsComponent.h"
#include "engine/hydra/box2d/BodyDef.h"
#include "engine/hydra/box2d/Box2DBehavior.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/ColliderDef.h"
#include "engine/hydra/box2d/TriggerEnter.h"
#include "engine/hydra/pyro/PyroEmitterRenderComponent.h"
#include "engine/pyro/PyroEmitter.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "game/NativeBox2DCoinComponent.h"
#include "tests/game/BehaviorWorldFixture.h"

namespace kr::test {
namespace {

using engine::URI;
using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;
using engine::hydra::LuaBehavior;
using engine::hydra::TaskComponent;
using engine::hydra::box2d::BasicPhysicsComponent;
using engine::hydra::box2d::Box2DBehavior;
using game::NativeBox2DCoinComponent;

// A mesh that draws nothing and has no bounds. The tests only ask which mesh a coin has picked, so
// its identity is all that matters.
class PlaceholderMesh : public engine::MeshResource {
public:
    void bind(engine::renderer::RenderBatch& /*batch*/) override {}
    void draw(engine::renderer::RenderBatch& /*batch*/) override {}
    [[nodiscard]] std::optional<engine::BoundingBox> getBounds() const override { return std::nullopt; }
};

// The coins' meshes and textures, filed under their names so that a coin finds them.
struct CoinAssets {
    // Each asset is an object of its own, so comparing pointers tells which one a coin has taken.
    std::shared_ptr<engine::MeshResource> coin = std::make_shared<PlaceholderMesh>();
    std::shared_ptr<engine::MeshResource> shadow = std::make_shared<PlaceholderMesh>();
    std::shared_ptr<engine::TextureResource> single = std::make_shared<engine::TextureResource>();
    std::shared_ptr<engine::TextureResource> twice = std::make_shared<engine::TextureResource>();
    std::shared_ptr<engine::TextureResource> thrice = std::make_shared<engine::TextureResource>();
    std::shared_ptr<engine::TextureResource> shadowed = std::make_shared<engine::TextureResource>();

    // EXPECT is used because a fatal assertion cannot return from a constructor.
    CoinAssets() {
        engine::Resources& resources = engine::Resources::instance();
        EXPECT_TRUE(resources.fileLoaded(URI("?", "mesh/static/pickups/coin"), coin, nullptr));
        EXPECT_TRUE(resources.fileLoaded(URI("?", "mesh/static/pickups/shadow_coin"), shadow, nullptr));
        EXPECT_TRUE(resources.fileLoaded(URI("?", "texture/pickups/coin"), single, nullptr));
        EXPECT_TRUE(resources.fileLoaded(URI("?", "texture/pickups/double_coin"), twice, nullptr));
        EXPECT_TRUE(resources.fileLoaded(URI("?", "texture/pickups/triple_coin"), thrice, nullptr));
        EXPECT_TRUE(resources.fileLoaded(URI("?", "texture/pickups/shadow_coin"), shadowed, nullptr));
    }
};

// The function-local static files the assets once per process, at the first call. Later tests get
// the same objects, which keeps the pointer comparisons valid.
const CoinAssets& assets() {
    static const CoinAssets filed;
    return filed;
}

// Builds the surroundings a coin expects: a structure at (10, 1, 0), a row inside it and the coins
// inside the row. The coin uses both levels, the row's script for the magnet and the structure's
// position for its sensor. The scripts of world and row only record the calls they get.
class NativeBox2DCoinComponentTest : public BehaviorWorldTest {
protected:
    void SetUp() override {
        // Comes first because the physics, the world and the Lua state used below are set up by
        // the base class.
        BehaviorWorldTest::SetUp();
        mountCollectEffects();
        (void)assets();
        // Without gravity a runner stays at the height of the sensors.
        physics->setGravity({0.0F, 0.0F});
        // The world's script counts what the coins were worth, in the order they were collected.
        worldTable = table(
            "{ m_shadow = false, worth = {}, addCoin = function(self, v) "
            "self.worth[#self.worth + 1] = v end }");
        // The same table is also a Lua global, so a test can read the recorded worth or replace
        // addCoin while the world is using it.
        world->setLua(worldTable);
        worldTable.push(L);
        lua_setglobal(L, "world_table");
        // The row adds no offset of its own, so a coin at x in the row stands at (10 + x, 1, 0) in
        // the world.
        structure = make("structure", {10.0F, 1.0F, 0.0F});
        row = make("row", {}, structure);
        rowTable = table(
            "{ handed = {}, addMagnetizedCoin = function(self, coin) "
            "self.handed[#self.handed + 1] = coin end }");
        ASSERT_NE(attach<LuaBehavior>(row, rowTable), nullptr);
    }

    // The position is local to the owner, which is the row unless another is given. The fields are
    // the inside of a Lua table and are set before the component is attached, as it reads them
    // when it starts.
    NativeBox2DCoinComponent* coinAt(float x, const std::string& fields = "m_value = 1, m_doubler = 1",
                                     GameObject* owner = nullptr) {
        GameObject* const object = make("coin", {x, 0.0F, 0.0F}, owner != nullptr ? owner : row);
        auto* const coin = attach<NativeBox2DCoinComponent>(object, table("{" + fields + "}"));
        EXPECT_NE(coin, nullptr);
        return coin;
    }

    // A dynamic round body of the collector's categories with a script behaviour of `fields`.
    GameObject* collector(const std::string& label, const Vector3<float>& at, const Vector2<float>& velocity,
                          const std::string& fields) {
        GameObject* const object = make(label, at);
        engine::hydra::box2d::BodyDef def;
        // A dynamic body is needed because the coins' sensors are static, and Box2D reports no
        // contact between two static bodies.
        def.body_type = engine::hydra::box2d::BodyDef::kDynamic;
        def.linear_velocity = velocity;
        auto* const body = object->addComponent<BasicPhysicsComponent>(&def);
        engine::hydra::box2d::ColliderDef shape;
        shape.density = 1.0F;
        // Category 2 with mask 1 meets the coins' category 1 with mask 3. Both 2 & 3 and 1 & 1 are
        // nonzero, so the two shapes see each other, while two collectors would not.
        shape.collision_categories = 2;
        shape.collision_mask = 1;
        engine::hydra::box2d::RigidBody rigid = body->getBody();
        EXPECT_TRUE(rigid.createCircleCollider(shape, 0.3F, {}).isValid());
        EXPECT_NE(attach<LuaBehavior>(object, table("{" + fields + "}")), nullptr);
        return object;
    }

    // The live root objects that show a particle effect.
    std::vector<GameObject*> effects() const {
        std::vector<GameObject*> roots;
        world->getGameObjectManager()->collectRoots(roots);
        std::vector<GameObject*> shown;
        for (GameObject* const object : roots) {
            const auto* const emitter =
                object->getComponent<engine::hydra::pyro::PyroEmitterRenderComponent>();
            // A root that is already destroyed may still be listed, so it is left out along with
            // roots that have no emitter.
            if (!object->isDestroyed() && emitter != nullptr) {
                shown.push_back(object);
            }
        }
        return shown;
    }

    // Reads the values back through Lua in the order of the addCoin calls. It is empty when no
    // coin has been counted.
    std::vector<double> worth() {
        std::vector<double> values;
        const int count = std::stoi(eval("return #world_table.worth"));
        for (int i = 1; i <= count; ++i) {
            values.push_back(std::stod(eval("return world_table.worth[" + std::to_string(i) + "]")));
        }
        return values;
    }

    krlb::Ref worldTable;
    krlb::Ref rowTable;
    GameObject* structure = nullptr;
    GameObject* row = nullptr;
};

TEST_F(NativeBox2DCoinComponentTest, LooksSpinAndSensorFollowTheValueAndTheShadowMode) {
    struct Case {
        const char* fields;
        bool shadow;
        const std::shared_ptr<engine::MeshResource>* mesh;
        const std::shared_ptr<engine::TextureResource>* texture;  // null: none
    };
    // A value without a texture of its own, such as 4 or none at all, still gets the coin mesh. In
    // shadow mode the value no longer matters: 2 takes the shadow texture and not the double one.
    const Case cases[] = {
        {"m_value = 1", false, &assets().coin, &assets().single},
        {"m_value = 2", false, &assets().coin, &assets().twice},
        {"m_value = 3", false, &assets().coin, &assets().thrice},
        {"m_value = 4", false, &assets().coin, nullptr},
        {"", false, &assets().coin, nullptr},
        {"m_value = 2", true, &assets().shadow, &assets().shadowed},
    };
    float x = 0.0F;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + (c.shadow ? " shadow" : ""));
        // Set before the coin is made, because the coin chooses its looks when it is attached.
        worldTable.set("m_shadow", c.shadow);
        // The coins of earlier cases stay in the world, so each new one gets a place of its own.
        NativeBox2DCoinComponent* const coin = coinAt(x += 1.0F, c.fields);
        GameObject* const object = coin->getGameObjectPointer();
        EXPECT_EQ(coin->getShadow(), c.shadow);
        const auto* const mesh = object->getComponent<engine::hydra::MeshRenderComponent>();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getMesh(), *c.mesh);
        EXPECT_EQ(mesh->getTexture(), c.texture != nullptr ? *c.texture : nullptr);
        EXPECT_EQ(mesh->getScale(), Vector3<float>(0.16F, 0.16F, 0.16F));

        // The spin: a loop of one rotation by 360 degrees about y in 0.75 s.
        const auto* const tasks = object->getComponent<TaskComponent>();
        ASSERT_NE(tasks, nullptr);
        // The spin is the only sequence, and it nests a rotation in a loop: sequence, loop, turn.
        ASSERT_EQ(tasks->getRootSequences().size(), 1U);
        const auto* const loop = engine::hydra::LoopTask::fast_cast(tasks->getRootSequences()[0]->getTask(0));
        ASSERT_NE(loop, nullptr);
        const auto* const turn = engine::hydra::RotateOffsetTask::fast_cast(loop->getTask(0));
        ASSERT_NE(turn, nullptr);
        // The offset is in radians, so a full turn is about 6.2832.
        EXPECT_NEAR(turn->getOffset().y, 2.0F * 3.14159265F, 1e-5F);
        EXPECT_EQ(turn->getDuration(), 0.75F);

        // The sensor: static, a trigger of the default category seen by the collectors' category,
        // centred on the structure's (the coin's owner's owner's) position in the body's frame.
        const auto* const body = object->getComponent<BasicPhysicsComponent>();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->getBodyType(), engine::hydra::box2d::BodyDef::kStatic);
        ASSERT_EQ(body->getBody().getColliderCount(), 1);
        const engine::hydra::box2d::Collider sensor = body->getBody().getColliderByIndex(0);
        EXPECT_TRUE(sensor.isTrigger());
        EXPECT_EQ(sensor.getCollisionCategories(), 1);
        // Mask 3 is 1 | 2 and so includes the collectors' category 2.
        EXPECT_EQ(sensor.getCollisionMask(), 3);
        // The body itself keeps the coin's local position. For the first coin that is (1, 0), and
        // the structure's (10, 1) comes in through the centre of the collider, which puts the
        // sensor at (11, 1).
        EXPECT_EQ(body->getBody().getPosition(), Vector2<float>(x, 0.0F));
    }
}

TEST_F(NativeBox2DCoinComponentTest, ARowOfCoinsIsCollectedOnceEachByABodyRunningThroughIt) {
    // Values and doublers, and what each is worth: value x doubler (the doubler 0 when absent).
    struct Row {
        const char* fields;
        double worth;
    };
    // The second coin is worth 2 x 2 = 4. The fourth has no doubler and is worth 0, but it is
    // still collected and reported.
    const Row coins[] = {
        {"m_value = 1, m_doubler = 1", 1.0}, {"m_value = 2, m_doubler = 2", 4.0},
        {"m_value = 3, m_doubler = 1", 3.0}, {"m_value = 1", 0.0},
        {"m_value = 1, m_doubler = 1", 1.0},
    };
    // Tables and handles are kept because the component pointers are no longer valid once the
    // coins are collected.
    std::vector<krlb::Ref> tables;
    std::vector<GameObjectHandle> objects;
    for (std::size_t i = 0; i < std::size(coins); ++i) {
        NativeBox2DCoinComponent* const coin = coinAt(static_cast<float>(i), coins[i].fields);
        tables.push_back(coin->getLua());
        objects.push_back(coin->getGameObject());
    }
    // The sensors sit at the structure's offset: x 10 to 14 at y 1. The runner crosses them at 6
    // units a second from x 8.
    collector("ninja", {8.0F, 1.0F, 0.0F}, {6.0F, 0.0F}, "m_magnet_active = false, m_speed = 6");

    std::vector<Vector3<float>> effectPositions;
    // The runner needs one second for the 6 units from x 8 to the last sensor at x 14. The effects
    // are sampled after every step because the early ones end before the run is finished.
    for (int step = 0; step < 45; ++step) {
        steps(1);
        for (GameObject* const effect : effects()) {
            const Vector3<float> at = effect->getTransformComponent()->getLocalPosition();
            // An effect is seen again in many steps and is recorded only the first time. Its
            // position identifies it, as no two coins share an x.
            if (std::find(effectPositions.begin(), effectPositions.end(), at) == effectPositions.end()) {
                effectPositions.push_back(at);
                EXPECT_NE(
                    effect->getComponent<engine::hydra::pyro::PyroEmitterRenderComponent>()->getEmitter(),
                    nullptr)
                    << "the collect effect runs";
                EXPECT_EQ(effect->getComponent<engine::hydra::pyro::PyroEmitterRenderComponent>()->getScale(),
                          Vector3<float>(0.004F, 0.004F, 0.004F));
            }
        }
    }
    std::vector<double> expected;
    for (const Row& c : coins) {
        expected.push_back(c.worth);
    }
    EXPECT_EQ(worth(), expected) << "each once, in the order the runner met them";
    for (std::size_t i = 0; i < std::size(coins); ++i) {
        SCOPED_TRACE(i);
        bool eaten = false;
        // The script table outlives the coin's object and still carries the flag that marks the
        // coin as collected.
        EXPECT_TRUE(tables[i].get(eaten, "m_eaten"));
        EXPECT_TRUE(eaten);
        EXPECT_EQ(objects[i].get(), nullptr) << "the coin's object is gone";
        // An effect at the coin's world position, the structure's offset added.
        ASSERT_LT(i, effectPositions.size());
        // Small whole numbers are exact in a float, so plain equality is enough.
        EXPECT_EQ(effectPositions[i], Vector3<float>(10.0F + static_cast<float>(i), 1.0F, 0.0F));
    }
    EXPECT_EQ(effectPositions.size(), std::size(coins));
    steps(35);
    EXPECT_TRUE(effects().empty()) << "an effect lives one second";
}

TEST_F(NativeBox2DCoinComponentTest, ShadowModeChoosesTheShadowEffect) {
    // Each coin is made in one mode and collected in the other, so its looks and its effect
    // disagree on purpose.
    NativeBox2DCoinComponent* const plain = coinAt(0.0F);
    worldTable.set("m_shadow", true);
    // Called directly, as no collector is needed to see which effect is chosen.
    plain->addCoin();
    NativeBox2DCoinComponent* const shadow = coinAt(1.0F);
    worldTable.set("m_shadow", false);
    shadow->addCoin();
    const std::vector<GameObject*> shown = effects();
    ASSERT_EQ(shown.size(), 2U);
    // The effect is read at collection time: the first coin was collected in shadow mode.
    const auto* const first = shown[0]->getComponent<engine::hydra::pyro::PyroEmitterRenderComponent>();
    const auto* const second = shown[1]->getComponent<engine::hydra::pyro::PyroEmitterRenderComponent>();
    ASSERT_NE(first->getEmitter(), nullptr);
    ASSERT_NE(second->getEmitter(), nullptr);
    EXPECT_NE(first->getEmitter()->getName(), second->getEmitter()->getName());
}

TEST_F(NativeBox2DCoinComponentTest, AnActiveMagnetHandsTheCoinToItsOwnerAndLeavesItBe) {
    NativeBox2DCoinComponent* const coin = coinAt(0.0F);
    // Kept to compare with what the row is handed.
    const krlb::Ref coinTable = coin->getLua();
    collector("ninja", {8.0F, 1.0F, 0.0F}, {6.0F, 0.0F}, "m_magnet_active = true");
    // Enough for the runner to cover the 2 units to the sensor at x 10, which takes a third of a
    // second.
    steps(15);
    rowTable.push(L);
    lua_setglobal(L, "row");
    coinTable.push(L);
    lua_setglobal(L, "coin");
    EXPECT_EQ(eval("return #row.handed"), "1");
    // The row receives the coin's own script table, so its script can go on working with the coin.
    EXPECT_EQ(eval("return row.handed[1] == coin"), "true");
    // The field is nil and not false, so the collecting path never touched it.
    EXPECT_EQ(eval("return coin.m_eaten"), "nil");
    ASSERT_NE(coin->getGameObject().get(), nullptr) << "neither collected";
    EXPECT_EQ(coin->getGameObjectPointer()->getTransformComponent()->getLocalPosition(),
              Vector3<float>(0.0F, 0.0F, 0.0F))
        << "nor moved";
    EXPECT_EQ(worth(), std::vector<double>{});
}

TEST_F(NativeBox2DCoinComponentTest, ABoostFliesTheCoinToItsRidersSeat) {
    struct Case {
        const char* name;
        float speed;
        Vector3<float> seat;  // the rider at (20, 3, 0.5)
    };
    // The seat depends on the rider's name: 1.5 further in z for the panda, 0.25 lower for the
    // hawk, 0.3 higher for the squirrel, and no shift for the ninja. At speed 10 the squirrel's
    // seat also lies 2 units ahead, which is the speed times the 0.2 s flight.
    const Case cases[] = {
        {"panda", 0.0F, {20.0F, 3.0F, 2.0F}},    {"hawk", 0.0F, {20.0F, 2.75F, 0.5F}},
        {"squirrel", 0.0F, {20.0F, 3.3F, 0.5F}}, {"squirrel", 10.0F, {22.0F, 3.3F, 0.5F}},
        {"ninja", 0.0F, {20.0F, 3.0F, 0.5F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.speed));
        GameObject* const rider = make("rider", {20.0F, 3.0F, 0.5F});
        // The rider carries two behaviours, and the coin needs both: the name comes from the
        // physics one and the speed from the plain script one.
        ASSERT_NE(attach<Box2DBehavior>(rider, table(std::string("{ m_name = '") + c.name + "' }")), nullptr);
        ASSERT_NE(attach<LuaBehavior>(rider, table("{ m_speed = " + std::to_string(c.speed) + " }")),
                  nullptr);
        // The boost is what touches the coin, and its owner is the rider to fly to.
        GameObject* const boost = make("boost", {}, rider);
        NativeBox2DCoinComponent* const coin = coinAt(2.0F);
        const GameObjectHandle coinObject = coin->getGameObject();
        // Taken before the flight starts. The coin stands at (12, 1, 0), so the hawk's seat at
        // (20, 2.75, 0.5) gives an offset of (8, 1.75, 0.5).
        const Vector3<float> from = coin->getGameObjectPointer()->getTransformComponent()->getWorldPosition();
        const engine::hydra::box2d::TriggerEnter enter{GameObjectHandle(boost)};
        // The entry is passed in by hand, so the boost needs no body and the moment of contact is
        // exact.
        coin->onTriggerEnter(enter);

        const auto* const tasks = coin->getGameObjectPointer()->getComponent<TaskComponent>();
        const auto* const flight =
            engine::hydra::MoveOffsetTask::fast_cast(tasks->getRootSequences().back()->getTask(0));
        ASSERT_NE(flight, nullptr) << "the spin is cleared and the flight follows";
        // The move comes first, and the task behind it has its turn only when the coin has
        // arrived.
        EXPECT_EQ(tasks->getRootSequences().back()->getTaskCount(), 2U);
        const Vector3<float> offset = c.seat - from;
        EXPECT_NEAR(flight->getOffset().x, offset.x, 1e-5F);
        EXPECT_NEAR(flight->getOffset().y, offset.y, 1e-5F);
        EXPECT_NEAR(flight->getOffset().z, offset.z, 1e-5F);
        EXPECT_EQ(flight->getDuration(), 0.2F);

        // The recorded worth grows from case to case, so only the difference is checked.
        const std::size_t before = worth().size();
        steps(5);
        EXPECT_NE(coinObject.get(), nullptr) << "still flying";
        steps(3);
        EXPECT_EQ(coinObject.get(), nullptr) << "collected on arrival";
        EXPECT_EQ(worth().size(), before + 1);
        // The effect starts where the coin arrived: at the seat.
        bool seen = false;
        for (GameObject* const effect : effects()) {
            const Vector3<float> at = effect->getTransformComponent()->getLocalPosition();
            // A tolerance is needed because the flight adds up its offset over several steps.
            seen = seen || (std::fabs(at.x - c.seat.x) < 1e-4F && std::fabs(at.y - c.seat.y) < 1e-4F &&
                            std::fabs(at.z - c.seat.z) < 1e-4F);
        }
        EXPECT_TRUE(seen);
        rider->destroy();
        // Waits until the effect's one second is over, so that the next case does not find it
        // among its own.
        steps(31);
    }
}

TEST_F(NativeBox2DCoinComponentTest, ACoinIsCollectedOnceAndAFlightOutlivesARemovedPickup) {
    // Asked twice in one step (a homing's arrival and a collector's entry): collected once.
    NativeBox2DCoinComponent* const twice = coinAt(0.0F, "m_value = 3, m_doubler = 1");
    // The first call marks the coin as collected, and the object is still there for the second
    // call within the same step. The mark is what stops the coin from being counted again.
    twice->addCoin();
    twice->addCoin();
    const engine::hydra::box2d::TriggerEnter late{GameObjectHandle(make("late"))};
    // This object has no behaviour at all. A coin that is already collected ignores it.
    twice->onTriggerEnter(late);
    steps(1);
    EXPECT_EQ(worth(), std::vector<double>{3.0});
    EXPECT_EQ(effects().size(), 1U);

    // A script removes the pickup while its coin flies to the rider: the flight's end calls nothing.
    GameObject* const rider = make("rider", {5.0F, 0.0F, 0.0F});
    ASSERT_NE(attach<Box2DBehavior>(rider, table("{ m_name = 'hawk' }")), nullptr);
    // The rider's table has no m_speed, and the flight must start all the same.
    ASSERT_NE(attach<LuaBehavior>(rider, table("{}")), nullptr);
    NativeBox2DCoinComponent* const flying = coinAt(1.0F);
    const engine::hydra::box2d::TriggerEnter enter{GameObjectHandle(make("boost", {}, rider))};
    flying->onTriggerEnter(enter);
    // Fetched now because the component must not be used after its removal, while the object lives
    // on.
    GameObject* const object = flying->getGameObjectPointer();
    // The flight takes 0.2 s, so after two steps the coin is still in the air.
    steps(2);
    object->removeComponent(flying);
    // Runs past the end of the flight, whose tasks belong to the object and go on without the coin
    // component.
    steps(10);
    EXPECT_FALSE(object->isDestroyed()) << "nothing collected it";
    EXPECT_EQ(worth(), std::vector<double>{3.0});
}

TEST_F(NativeBox2DCoinComponentTest, FailingScriptHooksAreReportedAndTheCoinGoesOn) {
    struct Case {
        const char* name;
        const char* code;  // run before the collector enters
        bool collected;
    };
    // A failing addCoin does not stop the collection, so the coin and its effect behave as usual.
    // A failing addMagnetizedCoin leaves the coin where it is, uncollected and without an effect.
    // The replaced functions stay for the later cases, but the magnet case never gets as far as
    // addCoin.
    const Case cases[] = {
        {"the world's addCoin raises", "world_table.addCoin = function() error('no purse') end", true},
        {"addCoin is no function", "world_table.addCoin = 42", true},
        {"addMagnetizedCoin raises",
         "magnet.m_magnet_active = true; "
         "row_table.addMagnetizedCoin = function() error('no magnet') end",
         false},
    };
    rowTable.push(L);
    lua_setglobal(L, "row_table");
    float x = 0.0F;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is static and would otherwise still hold the errors of the case before.
        s_scriptErrors.clear();
        NativeBox2DCoinComponent* const coin = coinAt(x += 1.0F);
        const GameObjectHandle object = coin->getGameObject();
        GameObject* const runner = make("ninja");
        // The runner's table is also made a global, so a case can switch the magnet on after the
        // behaviour is attached. The coin looks at the flag when the runner enters.
        const krlb::Ref magnet = table("{ m_magnet_active = false }");
        ASSERT_NE(attach<LuaBehavior>(runner, magnet), nullptr);
        magnet.push(L);
        lua_setglobal(L, "magnet");
        ASSERT_EQ(run(c.code), "");
        const engine::hydra::box2d::TriggerEnter enter{GameObjectHandle(runner)};
        coin->onTriggerEnter(enter);
        // Gives the world a step to remove a collected coin, after which its handle gives null.
        steps(1);
        EXPECT_EQ(object.get() == nullptr, c.collected);
        EXPECT_EQ(effects().size(), c.collected ? 1U : 0U);
        // Only the cases whose code calls error() are checked for a report, and each must leave
        // exactly one.
        if (std::string(c.code).find("error") != std::string::npos) {
            ASSERT_EQ(s_scriptErrors.size(), 1U);
        }
        // Effects, coin and runner are removed by hand so that the next case counts its effects
        // from zero.
        for (GameObject* const effect : effects()) {
            effect->destroy();
        }
        if (object.get() != nullptr) {
            object.get()->destroy();
        }
        runner->destroy();
        steps(1);
    }
}

TEST_F(NativeBox2DCoinComponentTest, MissingObjectsIdleTheCoinWithOneMessage) {
    struct Case {
        const char* name;
        const char* message;
    };
    // The two rider cases share one message, since the coin needs both behaviours and reports the
    // lack of either in the same words.
    const Case cases[] = {
        {"no owner's owner", "the coin has no owner's owner"},
        {"collector without a behaviour", "the collector has no script behaviour"},
        {"boost without a rider", "the boost has no rider"},
        {"rider without its physics behaviour", "the boost's rider lacks"},
        {"rider without its script behaviour", "the boost's rider lacks"},
        {"magnet without an owner behaviour", "the coin's owner has no script behaviour"},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        // Messages are counted per case, so those of earlier coins are dropped first.
        prints->clear();
        GameObject* other = nullptr;
        NativeBox2DCoinComponent* coin = nullptr;
        if (name == "no owner's owner") {
            GameObject* const lone = make("lone");
            // This owner is itself a root, so the coin has no structure to centre its sensor on,
            // and no physics component is added.
            coin = coinAt(0.0F, "m_value = 1", lone);
            EXPECT_EQ(coin->getGameObjectPointer()->getComponent<BasicPhysicsComponent>(), nullptr);
            other = make("ninja");
            ASSERT_NE(attach<LuaBehavior>(other, table("{}")), nullptr);
        } else if (name == "collector without a behaviour") {
            coin = coinAt(0.0F);
            other = make("ninja");
        } else if (name == "boost without a rider") {
            coin = coinAt(0.0F);
            other = make("boost");
        } else if (name == "magnet without an owner behaviour") {
            // The bare row still sits in the structure, so the sensor can be made. What is missing
            // shows only when the magnet wants to hand the coin over.
            GameObject* const bare = make("bare row", {}, structure);
            coin = coinAt(0.0F, "m_value = 1", bare);
            other = make("ninja");
            ASSERT_NE(attach<LuaBehavior>(other, table("{ m_magnet_active = true }")), nullptr);
        } else {
            coin = coinAt(0.0F);
            GameObject* const rider = make("rider");
            // Each of the two remaining cases gives the rider just one behaviour, the one that its
            // name does not call missing.
            if (name == "rider without its script behaviour") {
                ASSERT_NE(attach<Box2DBehavior>(rider, table("{ m_name = 'hawk' }")), nullptr);
            } else {
                ASSERT_NE(attach<LuaBehavior>(rider, table("{}")), nullptr);
            }
            other = make("boost", {}, rider);
        }
        const GameObjectHandle coinObject = coin->getGameObject();
        const engine::hydra::box2d::TriggerEnter enter{GameObjectHandle(other)};
        // The entry is repeated over several steps to show that the coin reports its trouble once
        // and then stays idle.
        for (int i = 0; i < 3; ++i) {
            // The coin without an owner's owner reports by itself and needs no collector, so here
            // the loop only lets time pass.
            if (name != "no owner's owner") {
                coin->onTriggerEnter(enter);
            }
            steps(1);
        }
        ASSERT_NE(coinObject.get(), nullptr) << "not collected";
        // Counting the class prefix makes sure that no other message came from the component. The
        // next check tells that the one message is the right one.
        EXPECT_EQ(printed(std::string("NativeBox2DCoinComponent::")), 1);
        EXPECT_EQ(printed(c.message), 1);
        // An idle coin is never collected, so it has to be removed before the next case.
        coinObject.get()->destroy();
        steps(1);
    }
}

}  // namespace
}  // namespace kr::test
