/*
 * Builds a fresh entity world beside the script VM for each test and takes it down again before
 * the VM. The base fixture is set up first because the bindings need its L. Tests then create
 * objects with make(), give them script tables from table(), advance time with steps() and count
 * diagnostics with printed(). These helpers share the world, L and the capture, so they work only
 * between SetUp and TearDown. The particle folder is different: it is static and serves every test
 * that asks for it.
 */
#include "tests/game/BehaviorWorldFixture.h"

#include <lua.hpp>

#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/pyro/PyroComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/lua/ValueTypeBindings.h"
#include "engine/resources/Resources.h"
#include "game/Coin.h"
#include "game/FlyingBoost.h"
#include "game/GameBindings.h"
#include "game/NativeBox2DCoinComponent.h"
#include "game/NativeCameraComponent.h"
#include "game/NativeEnemyBehavior.h"
#include "game/NativeIntroNinjaComponent.h"
#include "game/NativeJumpbootsBehavior.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/PyroFixtures.h"
#include "tests/support/RecordingTextureLoader.h"
#include "tests/support/TempDir.h"

namespace kr::test {

using namespace engine::hydra;

void BehaviorWorldTest::SetUp() {
    ScriptFixture::SetUp();
    engine::lua::registerValueTypeBindings(L);
    game::registerGameBindings(L);
    // The capture starts before the world exists, so messages from the world's initialisation also
    // count in printed().
    prints = std::make_unique<dbg::PrintCapture>();
    world = std::make_unique<World>();
    world->initialize();
    world->created();
    physics = static_cast<Box2DComponentSystem*>(
        world->addComponentSystem(std::make_unique<Box2DComponentSystem>()));
    world->addComponentSystem(std::make_unique<pyro::PyroComponentSystem>());
    world->addComponentSystem(std::make_unique<SkeletonComponentSystem>());
    auto* const behaviors = world->getComponentSystem<DefaultComponentSystem>();
    behaviors->addComponentType<game::NativeCameraComponent>();
    behaviors->addComponentType<game::FlyingBoost>();
    behaviors->addComponentType<game::Coin>();
    behaviors->addComponentType<game::NativeBox2DCoinComponent>();
    behaviors->addComponentType<game::NativeEnemyBehavior>();
    // A run's world makes these two only where its scripts register them; this one always does.
    behaviors->addComponentType<game::NativeJumpbootsBehavior>();
    behaviors->addComponentType<game::NativeIntroNinjaComponent>();
}

void BehaviorWorldTest::mountCollectEffects() {
    // Both statics are initialised once, in this order, because the lambda writes into the folder.
    // Later calls only check the stored result again, so a failed mount fails each test that asks
    // for it.
    static const TempDir folder;
    static const bool mounted = [] {
        folder.write("mesh/pyro/coin_collect.pyro", pyroFixtureBytes("model"));
        folder.write("mesh/pyro/shadow_coin_collect.pyro", pyroFixtureBytes("random"));
        RecordingTextureLoader::install(engine::Resources::instance());
        return static_cast<bool>(FolderArchonDb::mountFolder("coin_effects", folder.path()));
    }();
    ASSERT_TRUE(mounted);
}

void BehaviorWorldTest::TearDown() {
    world.reset();
    // Released after the world, so messages from the world's destruction are still captured.
    prints.reset();
    ScriptFixture::TearDown();
}

krlb::Ref BehaviorWorldTest::table(const std::string& code) {
    // A script error is reported but does not stop the function. Each call overwrites the global
    // t, so an earlier table is reached through the ref that was returned for it.
    EXPECT_EQ(run("t = " + code), "");
    lua_getglobal(L, "t");
    krlb::Ref ref = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return ref;
}

void BehaviorWorldTest::steps(int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t before = world->getGameFrame();
        world->tick(world->getDt());
        // A failed assertion leaves only steps(); the calling test runs on.
        ASSERT_EQ(world->getGameFrame(), before + 1) << "one step per frame";
    }
}

GameObject* BehaviorWorldTest::make(const std::string& label, const Vector3<float>& position,
                                    GameObject* owner) {
    GameObject* const object = owner != nullptr ? owner->spawn().get() : world->createGameObject().get();
    object->setLabel(label);
    object->ensureTransform()->setLocalPosition(position);
    return object;
}

int BehaviorWorldTest::printed(const std::string& text) const {
    int count = 0;
    for (const std::string& message : prints->messages()) {
        // Counts messages, not occurrences: a message that holds the text twice adds 1.
        count += message.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

}  // namespace kr::test
