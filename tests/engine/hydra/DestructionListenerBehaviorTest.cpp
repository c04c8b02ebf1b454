#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/DestructionListenerBehavior.h"
#include "engine/hydra/GameObjectManager.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::DestructionListenerBehavior;
using engine::hydra::GameObject;

class DestructionListenerBehaviorTest : public ScriptedWorldTest {
protected:
    void SetUp() override {
        ScriptedWorldTest::SetUp();
        defaults = world->getComponentSystem<engine::hydra::DefaultComponentSystem>();
        defaults->addComponentType<DestructionListenerBehavior>();
    }

    // A listener on `object` whose callback is what the script function `maker` returns when it is
    // given the listener.
    DestructionListenerBehavior* listen(GameObject* object, const std::string& maker) {
        auto* listener = object->addComponent<DestructionListenerBehavior>();
        EXPECT_EQ(run("maker = " + maker), "");
        lua_getglobal(L, "maker");
        krlb::push(L, listener);
        EXPECT_EQ(lua_pcall(L, 1, 1, 0), 0);
        listener->setOnDestroy(krlb::Function::fromStack(L, -1));
        lua_pop(L, 1);
        return listener;
    }

    engine::hydra::DefaultComponentSystem* defaults = nullptr;
};

TEST_F(DestructionListenerBehaviorTest, CallsDuringDestroyBeforeAnythingIsFreed) {
    GameObject* object = make();
    listen(object, "function(b) return function() note('gone:' .. tostring(b:isDestroyed())) end end");
    const std::int32_t live = defaults->getComponentCount();
    object->destroy();
    EXPECT_EQ(joined(hydraLog()), "gone:true");
    EXPECT_EQ(defaults->getComponentCount(), live) << "still in memory until the end of the step";
    steps(1);
    EXPECT_EQ(defaults->getComponentCount(), live - 1);

    // Removing the listener itself calls it too; one that was never given a function calls nothing.
    hydraLog().clear();
    GameObject* other = make();
    listen(other, "function(b) return function() note('removed') end end")->destroy();
    other->addComponent<DestructionListenerBehavior>();
    other->destroy();
    EXPECT_EQ(joined(hydraLog()), "removed");
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(DestructionListenerBehaviorTest, ACallbackThatIsNoFunctionFailsWhenItIsCalled) {
    GameObject* object = make();
    auto* listener = object->addComponent<DestructionListenerBehavior>();
    lua_pushnil(L);
    listener->setOnDestroy(krlb::Function(L, luaL_ref(L, LUA_REGISTRYINDEX)));
    object->destroy();
    ASSERT_EQ(s_scriptErrors.size(), 1U);
    EXPECT_NE(s_scriptErrors[0].find("nil"), std::string::npos) << s_scriptErrors[0];
}

// Listeners that destroy each other's objects, destroy a bystander and make new objects from inside
// the destruction: everything ends once, nothing made is lost.
TEST_F(DestructionListenerBehaviorTest, CallbacksMayDestroyAndCreateObjects) {
    GameObject* a = make("a");
    GameObject* b = make("b");
    make("bystander");
    const auto chain = [](const std::string& label, const std::string& next) {
        return "function(b) return function()\n"
               "    note('" +
               label +
               " gone')\n"
               "    b:destroyLabelled('" +
               next +
               "')\n"
               "    b:destroyLabelled('bystander')\n"
               "    note('spawned:' .. tostring(b:spawnBehavior('heir', {})))\n"
               "end end";
    };
    listen(a, chain("a", "b"));
    listen(b, chain("b", "a"));
    a->destroy();
    EXPECT_EQ(joined(hydraLog()), "a gone b gone spawned:true spawned:true");
    steps(1);
    EXPECT_FALSE(world->findGameObjectByLabel("a"));
    EXPECT_FALSE(world->findGameObjectByLabel("b"));
    EXPECT_FALSE(world->findGameObjectByLabel("bystander"));
    std::vector<engine::hydra::GameObjectHandle> heirs;
    ASSERT_TRUE(world->findAllGameObjectsByLabelRegex("heir", heirs));
    EXPECT_EQ(heirs.size(), 2U);
    EXPECT_EQ(world->getGameObjectManager()->getLiveCount(), 2);
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(DestructionListenerBehaviorTest, ListenersOfADestroyedWorldCannotMakeObjects) {
    listen(make(),
           "function(b) return function() note('heir:' .. tostring(b:spawnBehavior('heir', {}))) end end");
    world->destroy();
    EXPECT_EQ(joined(hydraLog()), "heir:false");
    world.reset();
    EXPECT_TRUE(s_scriptErrors.empty());
}

}  // namespace
}  // namespace kr::test
