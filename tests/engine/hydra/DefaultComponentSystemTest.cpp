/*
 * Tests the component system that serves any component class registered with it and never updates.
 * Registration works both before and after the system joins a world, and afterwards objects of
 * that world get those components from it. Classes that are no components or cannot be made are
 * refused with a warning. The last test checks which systems a newly created world sets up, in
 * what order, and that setting up twice adds none.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/HeartbeatBehavior.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/TaskComponentSystem.h"
#include "engine/hydra/TextureAnimationComponentSystem.h"
#include "engine/hydra/TimerComponent.h"
#include "engine/hydra/TransformComponentSystem.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::DefaultComponentSystem;
using engine::hydra::GameObject;

class DefaultComponentSystemTest : public HydraTest {};

TEST_F(DefaultComponentSystemTest, ClassesRegisteredBeforeAndAfterJoiningTheWorldAreMappedToIt) {
    auto made = std::make_unique<DefaultComponentSystem>();
    // There is no world yet, so the mapping from class to system can only be made when the system
    // is added below.
    made->addComponentType<Mute>(64);
    made->addComponentType<Mute>(0);  // registered already: the first alignment stays
    // The world takes ownership and returns the pointer to use from here on, since made is empty
    // after the move.
    auto* defaults = static_cast<DefaultComponentSystem*>(world.addComponentSystem(std::move(made)));
    defaults->addComponentType<Stopper>();

    std::vector<const engine::casting::class_info*> types;
    defaults->getComponentTypes(types);
    // Mute was registered twice but is listed once, so the count is Mute and Stopper.
    EXPECT_EQ(types.size(), 2U);
    std::vector<engine::hydra::UpdatePhase> phases;
    defaults->getUpdatePhases(phases);
    EXPECT_TRUE(phases.empty()) << "the default system never updates";

    std::vector<engine::hydra::Component*> mutes;
    for (int i = 0; i < 8; ++i) {
        mutes.push_back(make()->addComponent<Mute>());
        ASSERT_NE(mutes.back(), nullptr);
        EXPECT_EQ(mutes.back()->getSystem(), defaults) << "taken over from the test system";
        // A single component could lie on a 64-byte boundary by chance. Eight in a row show that
        // the alignment asked for is kept for every element, and that the later 0 did not replace
        // it.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mutes.back()) % 64, 0U) << i;
    }
    auto* stopper = make()->addComponent<Stopper>();
    ASSERT_NE(stopper, nullptr);
    EXPECT_EQ(stopper->getSystem(), defaults) << "mapped by addComponentType itself";
    // Eight Mute components and one Stopper make 9.
    EXPECT_EQ(defaults->getComponentCount(), 9);

    // One component is destroyed directly and the other through its object. Both ways must give up
    // their memory at the flush, which takes the count from 9 to 7.
    mutes[0]->destroy();
    stopper->getGameObject().get()->destroy();
    EXPECT_EQ(defaults->getComponentCount(), 9) << "freed only at the flush";
    world.flushDestroyed();
    EXPECT_EQ(defaults->getComponentCount(), 7);
}

TEST_F(DefaultComponentSystemTest, ClassesThatCannotBeMadeAreRefused) {
    auto* defaults = static_cast<DefaultComponentSystem*>(
        world.addComponentSystem(std::make_unique<DefaultComponentSystem>()));
    // The capture has to exist before the calls, as the warnings are printed during them.
    dbg::PrintCapture capture;
    // A game object can be made, as its create function shows elsewhere, but it is no component.
    // Being constructible is therefore not enough to be registered.
    defaults->addComponentType(GameObject::staticClassInfo());
    defaults->addComponentType(engine::hydra::LuaTableInitialData::staticClassInfo());
    EXPECT_FALSE(defaults->isRegistered(GameObject::staticClassInfo()));
    EXPECT_TRUE(
        capture.contains("DefaultComponentSystem::addComponentType - WARNING - engine::hydra::GameObject "
                         "is no component class that can be made"));
    EXPECT_TRUE(
        capture.contains("DefaultComponentSystem::addComponentType - WARNING - "
                         "engine::hydra::LuaTableInitialData is no component class that can be made"));
    // Registration must come first: an unregistered class gives null and a warning, and is not
    // registered on the fly.
    EXPECT_EQ(defaults->createComponent(Mute::staticClassInfo()), nullptr);
    EXPECT_TRUE(
        capture.contains("DefaultComponentSystem::createComponent - WARNING - test::Mute is not registered"));
}

TEST_F(DefaultComponentSystemTest, ACreatedWorldRegistersTheStandardBehaviours) {
    engine::hydra::World created;
    created.initialize();
    created.created();
    auto* defaults = created.getComponentSystem<DefaultComponentSystem>();
    ASSERT_NE(defaults, nullptr);
    EXPECT_TRUE(defaults->isRegistered(engine::hydra::TimerComponent::staticClassInfo()));
    EXPECT_TRUE(defaults->isRegistered(engine::hydra::HeartbeatBehavior::staticClassInfo()));
    EXPECT_TRUE(defaults->isRegistered(engine::hydra::LuaBehavior::staticClassInfo()));
    // The second call must leave the systems as they are. Duplicates would split the components of
    // one class between two systems.
    created.created();
    // The render system brings the texture-animation system.
    ASSERT_EQ(created.getComponentSystems().size(), 5U) << "a second system of a class is never added";
    // Class infos are compared by address, which works because each class has a single static one.
    // The order is checked too, as the world keeps its systems in the order they were added.
    EXPECT_EQ(&created.getComponentSystems()[0]->classInfo(),
              &engine::hydra::TransformComponentSystem::staticClassInfo());
    EXPECT_EQ(&created.getComponentSystems()[1]->classInfo(),
              &engine::hydra::TaskComponentSystem::staticClassInfo());
    EXPECT_EQ(created.getComponentSystems()[2].get(), defaults);
    EXPECT_EQ(&created.getComponentSystems()[3]->classInfo(),
              &engine::hydra::RenderComponentSystem::staticClassInfo());
    EXPECT_EQ(&created.getComponentSystems()[4]->classInfo(),
              &engine::hydra::TextureAnimationComponentSystem::staticClassInfo());

    GameObject* object = created.createGameObject().get();
    auto* timer = object->addComponent<engine::hydra::TimerComponent>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(object->addComponent<engine::hydra::TimerComponent>(), timer) << "one timer per object";
    // Unlike the timer, this class may occur several times on one object, so two adds give two
    // different components.
    EXPECT_NE(object->addComponent<engine::hydra::LuaBehavior>(),
              object->addComponent<engine::hydra::LuaBehavior>());
}

}  // namespace
}  // namespace kr::test
