#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/ComponentHandle.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/World.h"
#include "engine/hydra/WorldRegistry.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {

// A system that hands out a component of the wrong class.
class LiarSystem : public TestSystem {
    KR_CLASS(LiarSystem, TestSystem)

    engine::hydra::Component* createComponent(const engine::casting::class_info& /*cls*/) override {
        return TestSystem::createComponent(Mute::staticClassInfo());
    }
};

}  // namespace kr::test

KR_CLASS_IMPL(kr::test::LiarSystem, kr::test::TestSystem, "test::LiarSystem")

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;
using engine::hydra::World;

class WorldTest : public HydraTest {};

TEST_F(WorldTest, HandlesOfADestroyedWorldReadEmpty) {
    std::optional<World> gone;
    gone.emplace();
    gone->initialize();
    const GameObjectHandle handle = gone->createGameObject();
    const std::uint32_t id = gone->getRegistryId();
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle.getWorld(), &*gone);
    gone.reset();
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.getUnchecked(), nullptr);
    EXPECT_EQ(handle.getWorld(), nullptr);

    // A world made in the same place, with an object in the same slot and of the same serial.
    gone.emplace();
    gone->initialize();
    const GameObjectHandle successor = gone->createGameObject();
    EXPECT_EQ(successor.slot(), handle.slot());
    EXPECT_EQ(successor.serial(), handle.serial());
    EXPECT_NE(gone->getRegistryId(), id);
    EXPECT_FALSE(handle);
    EXPECT_TRUE(successor);
    EXPECT_EQ(engine::hydra::WorldRegistry::find(id), nullptr);
    EXPECT_EQ(engine::hydra::WorldRegistry::find(0), nullptr);
}

TEST_F(WorldTest, HandlesBeforeInitializeAndAfterDestroy) {
    World fresh;
    EXPECT_FALSE(fresh.createGameObject());
    EXPECT_FALSE(fresh.findGameObjectByLabel("x"));
    fresh.initialize();
    const GameObjectHandle handle = fresh.createGameObject();
    EXPECT_TRUE(handle);
    fresh.destroy();
    EXPECT_FALSE(handle);
}

TEST_F(WorldTest, SystemsFileTheirPhasesInOrderAndTakeOverClasses) {
    auto late = std::make_unique<TestSystem>();
    late->phases = {{10, 5}, {205, 1}, {10, 1}};
    auto later = std::make_unique<TestSystem>();
    later->phases = {{10, 5}, {199, 0}, {200, 0}};
    system->phases = {};
    TestSystem* lateSystem = static_cast<TestSystem*>(world.addComponentSystem(std::move(late)));
    TestSystem* laterSystem = static_cast<TestSystem*>(world.addComponentSystem(std::move(later)));
    EXPECT_EQ(lateSystem->getWorld(), &world);

    struct Expected {
        TestSystem* system;
        std::uint32_t phase;
        std::uint32_t priority;
    };
    const auto check = [](const std::vector<World::PhaseEntry>& got, const std::vector<Expected>& expected) {
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].system, expected[i].system) << i;
            EXPECT_EQ(got[i].phase, expected[i].phase) << i;
            EXPECT_EQ(got[i].priority, expected[i].priority) << i;
        }
    };
    check(world.getFixedPhases(),
          {{lateSystem, 10, 1}, {lateSystem, 10, 5}, {laterSystem, 10, 5}, {laterSystem, 199, 0}});
    check(world.getVariablePhases(), {{laterSystem, 200, 0}, {lateSystem, 205, 1}});

    EXPECT_EQ(world.getComponentSystem(TestSystem::staticClassInfo()), system);
    EXPECT_EQ(world.getComponentSystem(LiarSystem::staticClassInfo()), nullptr);
    Listener* listener = add(make());
    EXPECT_EQ(listener->getSystem(), laterSystem) << "the last system to report a class makes it";
    world.addComponentSystemTypeMapping(system, Listener::staticClassInfo());
    EXPECT_EQ(add(make())->getSystem(), system);
}

TEST_F(WorldTest, AComponentOfTheWrongClassIsRefused) {
    World liars;
    liars.initialize();
    auto* liar = static_cast<LiarSystem*>(liars.addComponentSystem(std::make_unique<LiarSystem>()));
    dbg::PrintCapture capture;
    EXPECT_EQ(liars.createGameObject().get()->addComponent<Listener>(), nullptr);
    EXPECT_TRUE(
        capture.contains("World::createComponent - WARNING - test::LiarSystem made a test::Mute when asked "
                         "for a test::Listener"));
    EXPECT_EQ(liar->live, 0);
}

TEST_F(WorldTest, ComponentsGoBeforeTheirObjects) {
    GameObject* kept = make();
    GameObject* doomed = make();
    Listener* removed = add(kept, "removed");
    add(doomed, "with object");
    kept->removeComponent(removed);
    doomed->destroy();
    EXPECT_EQ(world.getPendingDestructionCount(), 2U);
    EXPECT_EQ(kept->getComponentCount(), 1) << "linked until the flush";
    world.flushDestroyed();
    EXPECT_EQ(world.getPendingDestructionCount(), 0U);
    EXPECT_EQ(kept->getComponentCount(), 0);
    EXPECT_EQ(kept->firstComponent(), nullptr);
    EXPECT_EQ(system->live, 0);
    EXPECT_EQ(world.getGameObjectManager()->getAwaitingDeletionCount(), 0U);
}

TEST_F(WorldTest, TheDestructorFreesWhatIsStillPending) {
    auto doomed = std::make_unique<World>();
    doomed->initialize();
    auto* owned = static_cast<TestSystem*>(doomed->addComponentSystem(std::make_unique<TestSystem>()));
    const std::int32_t freedBefore = componentsFreed();
    GameObject* object = doomed->createGameObject().get();
    object->addComponent<Listener>();
    object->spawn().get()->addComponent<Mute>();
    object->addComponent<Listener>()->destroy();
    doomed->destroy();
    EXPECT_EQ(owned->live, 3) << "destroy marks; the destructor frees";
    doomed.reset();
    EXPECT_EQ(componentsFreed() - freedBefore, 3);
}

}  // namespace
}  // namespace kr::test
