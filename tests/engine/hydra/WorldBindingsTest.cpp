// What scripts make of the entity core in a script state held to its limits: worlds, game objects
// and tasks, whose native memory the heap cap does not see.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/HydraBindings.h"
#include "engine/hydra/World.h"
#include "engine/hydra/WorldRegistry.h"
#include "engine/lua/NativeMemoryAccount.h"
#include "engine/lua/ScriptLimiter.h"
#include "engine/lua/ScriptLimits.h"
#include "krlb/Stack.h"
#include "tests/engine/lua/LuaStateFixture.h"

namespace kr::test {
namespace {

using engine::hydra::World;
using engine::hydra::WorldRegistry;

// A script state with every entity binding and a created world that scripts see as "world".
class WorldBindingsTest : public LuaStateFixture {
protected:
    void SetUp() override {
        LuaStateFixture::SetUp();
        engine::hydra::registerBindings(L);
        world = std::make_unique<World>();
        world->initialize();
        world->created();
        krlb::push(L, world.get());
        lua_setglobal(L, "world");
    }

    void TearDown() override {
        world.reset();
        LuaStateFixture::TearDown();
    }

    void limitNativeMemory(std::size_t cap) {
        engine::lua::ScriptLimits limits = m_state->limits();
        limits.native_cap = cap;
        m_state->setLimits(limits);
    }

    [[nodiscard]] const engine::lua::NativeMemoryAccount& native() const {
        return *engine::lua::ScriptLimiter::of(L)->nativeMemory();
    }

    // What one world made by a script is charged.
    std::size_t worldBytes() {
        const std::size_t before = native().used();
        EXPECT_EQ(errorOf("local w = World(); measured = w"), "");
        const std::size_t bytes = native().used() - before;
        EXPECT_EQ(errorOf("measured = nil"), "");
        m_state->collectGarbage();
        return bytes;
    }

    void step() { world->tick(world->getDt()); }

    std::unique_ptr<World> world;
};

// The registry numbers at most 65,536 worlds at once. A script's world that it had no room for had
// no handles and was never deleted; now the script gets an error, after a collection has given the
// room of worlds that no script value holds any more back.
TEST_F(WorldBindingsTest, AWorldTheRegistryHasNoRoomForIsRefused) {
    std::vector<std::uint32_t> taken;
    for (std::uint32_t id = WorldRegistry::add(nullptr); id != 0; id = WorldRegistry::add(nullptr)) {
        taken.push_back(id);
    }
    ASSERT_GT(taken.size(), 60000U);
    // Room for two.
    for (int i = 0; i < 2; ++i) {
        WorldRegistry::remove(taken.back());
        taken.pop_back();
    }

    EXPECT_EQ(errorOf("for i = 1, 50 do local w = World() end"), "");
    EXPECT_EQ(errorOf("kept = { World(), World() }"), "");
    EXPECT_NE(
        errorOf("local w = World()").find("World::World - too many worlds at once; no more can be made"),
        std::string::npos);
    EXPECT_EQ(errorOf("kept = nil"), "");
    m_state->collectGarbage();
    EXPECT_EQ(native().used(), 0U);
    EXPECT_EQ(errorOf("kept = { World(), World() }; kept = nil"), "");

    for (const std::uint32_t id : taken) {
        WorldRegistry::remove(id);
    }
}

// Every object a script makes counts toward the cap until it is freed: worlds until their values
// are collected, game objects until the flush after their destruction, tasks until they are
// deleted. At the cap the script gets an error that says so.
TEST_F(WorldBindingsTest, ScriptMadeObjectsCountTowardTheNativeMemoryCap) {
    const std::size_t perWorld = worldBytes();
    ASSERT_GT(perWorld, World::kPoolBytes);
    limitNativeMemory(perWorld * 8 + perWorld / 2);
    const std::string cap = std::to_string(perWorld * 8 + perWorld / 2);
    const std::string refused =
        " - the objects that scripts made would hold more than the native memory cap of " + cap + " bytes";

    struct Case {
        std::string code;
        std::string error;
        std::string release;
    };
    const std::vector<Case> cases = {
        {"kept = {} for i = 1, 100 do kept[i] = World() end", "World::World" + refused, "kept = nil"},
        {"for i = 1, 1e7 do world:createGameObject().label = 'o' end", "World::createGameObject" + refused,
         "for _, o in ipairs(world:findAllGameObjectsByLabelRegex('o')) do o:destroy() end"},
        {"local o = world:createGameObject(); o.label = 'root'; for i = 1, 1e7 do o:spawn() end",
         "GameObjectHandle::spawn" + refused, "world:findGameObjectByLabel('root'):destroy()"},
        {"kept = {} for i = 1, 1e7 do kept[i] = SleepTask(1) end", "engine::hydra::SleepTask" + refused,
         "kept = nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(errorOf(c.code), c.error);
        EXPECT_LE(native().used(), native().cap());
        EXPECT_GT(native().used(), native().cap() - perWorld);
        ASSERT_EQ(errorOf(c.release), "");
        step();
        m_state->collectGarbage();
        EXPECT_EQ(native().used(), 0U);
        EXPECT_EQ(world->getGameObjectManager()->getLiveCount(), 0);
    }
    EXPECT_EQ(world->getGameObjectManager()->getAwaitingDeletionCount(), 0U);
}

// Worlds that no script value holds any more give their memory back when they are collected: at
// the cap, and between frames, where what they hold counts as the collector's debt.
TEST_F(WorldBindingsTest, DroppedWorldsAreFreedWhenTheirValuesAreCollected) {
    const std::size_t perWorld = worldBytes();
    limitNativeMemory(perWorld * 8);
    EXPECT_EQ(errorOf("for i = 1, 1000 do local w = World() end"), "");
    EXPECT_LE(native().used(), native().cap());

    limitNativeMemory(0);
    m_state->collectGarbage();
    std::size_t most = 0;
    for (int frame = 0; frame < 300; ++frame) {
        ASSERT_EQ(errorOf("local w = World()"), "");
        most = std::max(most, native().used());
        m_state->updateGarbageCollection(1.0F / 60.0F);
    }
    EXPECT_LE(most, perWorld * 2) << "worlds alive at once";
    m_state->collectGarbage();
    EXPECT_EQ(native().used(), 0U);
}

}  // namespace
}  // namespace kr::test
