// The script behaviour of physics messages: each of the six messages calls the table's function of
// its name with (table, the message itself), a missing function is skipped, an error is reported
// without stopping the other handlers, the message a script keeps reads destroyed afterwards, and a
// native subclass overrides the handlers.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/hydra/Behavior.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/MessageBindings.h"
#include "engine/hydra/box2d/Box2DBehavior.h"
#include "krlb/ClassBinder.h"
#include "krlb/Stack.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"

namespace kr::test {

// Notes "native" before the script's onTriggerEnter.
class GameTriggerBehavior : public engine::hydra::box2d::Box2DBehavior {
    KR_CLASS(GameTriggerBehavior, engine::hydra::box2d::Box2DBehavior)

    void onTriggerEnter(const engine::hydra::box2d::TriggerEnter& message) override;
};

}  // namespace kr::test

KR_CLASS_IMPL(kr::test::GameTriggerBehavior, engine::hydra::box2d::Box2DBehavior, "test::GameTriggerBehavior")
KR_CLASS_METADATA(kr::test::GameTriggerBehavior,
                  engine::hydra::ClassMetadata::forComponent<kr::test::GameTriggerBehavior>(false))

namespace kr::test {
namespace {

using namespace engine::hydra;
using box2d::BasicPhysicsComponent;
using box2d::BodyDef;
using box2d::Box2DBehavior;

std::vector<std::string>& seenLog() {
    static std::vector<std::string> log;
    return log;
}

std::string labelOf(const GameObjectHandle& handle) {
    const GameObject* const object = handle.get();
    return object != nullptr ? object->getLabel() : "gone";
}

// seen(who, isOwnTable, message): notes "<who>:<own|foreign>:<message class>[:<other object>]" from
// the engine's message the script was given.
int seen(lua_State* L) {
    const std::string who = luaL_checkstring(L, 1);
    const bool own = lua_toboolean(L, 2) != 0;
    const Message* const message = krlb::Stack<const Message*>::get(L, 3);
    std::string name = message->classInfo().m_name;
    name = name.substr(name.rfind(':') + 1);
    std::string line = who + ":" + (own ? "own" : "foreign") + ":" + name;
    if (const auto* const enter = box2d::TriggerEnter::fast_cast(message)) {
        line += ":" + labelOf(enter->getOther());
    } else if (const auto* const start = box2d::CollisionStart::fast_cast(message)) {
        line += ":" + labelOf(start->getOther());
    }
    seenLog().push_back(line);
    return 0;
}

}  // namespace

void GameTriggerBehavior::onTriggerEnter(const box2d::TriggerEnter& message) {
    seenLog().emplace_back("native");
    Box2DBehavior::onTriggerEnter(message);
}

namespace {

class Box2DBehaviorTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        registerMessageBindings(L);
        // Enough of the classes for the behaviour to be shown to its table.
        krlb::ClassBinder<Component>(L, "Component").method<&Component::id>("id");
        krlb::ClassBinder<Behavior>(L, "Behavior");
        krlb::ClassBinder<Box2DBehavior>(L, "Box2DBehavior");
        lua_register(L, "seen", &seen);
        seenLog().clear();
        world->getComponentSystem<DefaultComponentSystem>()->addComponentType<GameTriggerBehavior>();
    }

    template <class T = Box2DBehavior>
    T* behave(GameObject* object, const std::string& global, const std::string& code) {
        const LuaTableInitialData data(table(code));
        EXPECT_EQ(run(global + " = t"), "");
        return object->addComponent<T>(&data);
    }
};

// A box falls through a sensor and lands on a floor of the sensor's body. The sensor's object holds
// a behaviour with only "onTriggerEnter", one with all six functions, one that raises on every start
// and keeps the message, a native subclass, and a recorder after them.
TEST_F(Box2DBehaviorTest, EachMessageCallsItsFunctionWithTheTableAndTheMessage) {
    BasicPhysicsComponent* const holder =
        makeBox("holder", {0.0F, 0.0F}, {2.0F, 2.0F}, BodyDef::kStatic, true);
    box2d::ColliderDef floor;
    box2d::RigidBody body = holder->getBody();
    ASSERT_TRUE(body.createBoxCollider(floor, {6.0F, 0.5F}, {0.0F, -3.0F}, 0.0F).isValid());
    GameObject* const object = holder->getGameObjectPointer();

    Box2DBehavior* const enterOnly =
        behave(object, "one", "{ onTriggerEnter = function(self, m) seen('one', self == one, m) end }");
    Box2DBehavior* const everything = behave(object, "all", R"({
        attached = function(self, b) attachedWith = (self == all) and b:id() end,
        onCollisionStart = function(self, m) seen('all', self == all, m) end,
        onCollisionStay = function(self, m) seen('all', self == all, m) end,
        onCollisionEnd = function(self, m) seen('all', self == all, m) end,
        onTriggerEnter = function(self, m) seen('all', self == all, m) end,
        onTriggerCancel = function(self, m) seen('all', self == all, m) end,
        onTriggerExit = function(self, m) seen('all', self == all, m) end,
    })");
    (void)behave(object, "failing", "{ onCollisionStart = function(self, m) kept = m; error('boom') end }");
    (void)behave<GameTriggerBehavior>(
        object, "game", "{ onTriggerEnter = function(self, m) seen('game', self == game, m) end }");
    ContactRecorder* const recorder = record(object, "recorder");
    EXPECT_EQ(enterOnly->getLua().state(), L);
    EXPECT_EQ(eval("return attachedWith"), std::to_string(everything->id()))
        << "attached with (table, behaviour)";
    EXPECT_TRUE(everything->getLua().state() != nullptr);

    (void)makeBox("box", {0.0F, 2.5F}, {0.5F, 0.5F}, BodyDef::kDynamic);
    for (int i = 0; i < 90 && recorder->points.size() < 6; ++i) {
        steps(1);
    }
    ASSERT_GE(recorder->points.size(), 6U) << "the box landed and rested";

    // What each script saw, in order, beside what the recorder saw.
    std::vector<std::string> expectedAll;
    std::vector<std::string> expectedOne;
    std::vector<std::string> expectedGame;
    for (const std::string& line : contactLog) {
        const std::string kind = line.substr(line.find(':') + 1, line.rfind(':') - line.find(':') - 1);
        const std::string other = line.substr(line.rfind(':') + 1);
        const std::string name = kind == "enter"   ? "TriggerEnter:" + other
                                 : kind == "exit"  ? "TriggerExit"
                                 : kind == "start" ? "CollisionStart:" + other
                                 : kind == "stay"  ? "CollisionStay"
                                                   : "?";
        expectedAll.push_back("all:own:" + name);
        if (kind == "enter") {
            expectedOne.push_back("one:own:" + name);
            expectedGame.emplace_back("native");
            expectedGame.push_back("game:own:" + name);
        }
    }
    ASSERT_EQ(contactLog.front(), "recorder:enter:box");
    ASSERT_NE(std::find(contactLog.begin(), contactLog.end(), "recorder:exit:box"), contactLog.end());
    ASSERT_NE(std::find(contactLog.begin(), contactLog.end(), "recorder:start:box"), contactLog.end());
    std::vector<std::string> one;
    std::vector<std::string> all;
    std::vector<std::string> game;
    for (const std::string& line : seenLog()) {
        (line.rfind("one", 0) == 0 ? one : line.rfind("all", 0) == 0 ? all : game).push_back(line);
    }
    EXPECT_EQ(all, expectedAll);
    EXPECT_EQ(one, expectedOne) << "only its one function is called";
    EXPECT_EQ(game, expectedGame) << "the subclass's override runs, and calls the script";

    // Every start raised in the failing script; the handlers after it still ran.
    const auto starts = static_cast<std::size_t>(
        std::count(contactLog.begin(), contactLog.end(), std::string("recorder:start:box")));
    EXPECT_EQ(s_scriptErrors.size(), starts);
    ASSERT_FALSE(s_scriptErrors.empty());
    EXPECT_NE(s_scriptErrors[0].find("boom"), std::string::npos);
    // The message the script kept is gone with the delivery.
    EXPECT_NE(run("seen('late', true, kept)"), "");
    EXPECT_EQ(seenLog().back().rfind("late", 0), std::string::npos);
}

// Without a table, or with a table whose names are no functions, nothing is called and nothing
// raises; the table can be replaced.
TEST_F(Box2DBehaviorTest, WithoutATableOrFunctionsNothingIsCalled) {
    BasicPhysicsComponent* const sensor =
        makeBox("sensor", {0.0F, 0.0F}, {2.0F, 2.0F}, BodyDef::kStatic, true);
    GameObject* const object = sensor->getGameObjectPointer();
    Box2DBehavior* const bare = object->addComponent<Box2DBehavior>();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getLua().state(), nullptr);
    (void)behave(object, "odd", "{ onTriggerEnter = 42, onTriggerExit = 'no' }");
    physics->setGravity({0.0F, 0.0F});
    BasicPhysicsComponent* const box = makeBox("box", {0.0F, 0.0F}, {0.5F, 0.5F}, BodyDef::kDynamic);
    steps(1);
    box->setTransform({5.0F, 0.0F}, 0.0F);
    steps(1);
    EXPECT_TRUE(s_scriptErrors.empty());
    EXPECT_TRUE(seenLog().empty());

    bare->setLua(table("{ onTriggerEnter = function(self, m) seen('late', true, m) end }"));
    box->setTransform({0.0F, 0.0F}, 0.0F);
    steps(1);
    EXPECT_EQ(seenLog(), (std::vector<std::string>{"late:own:TriggerEnter:box"}));
}

}  // namespace
}  // namespace kr::test
