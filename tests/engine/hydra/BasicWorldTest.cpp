/*
 * Drives BasicWorld through a window and a world that each append their name and the delta time
 * they receive to the shared hydraLog(). The joined log therefore shows both the order of the
 * calls and the scaled time. A second test follows the scene camera handle from unset, to set, to
 * its object being destroyed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/BasicWorld.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/input/InputEvent.h"
#include "engine/scene/input/InputEventSet.h"
#include "tests/engine/hydra/HydraFixture.h"
#include "tests/engine/scene/SceneFixture.h"

namespace kr::test {
namespace {

using engine::input::InputEventSet;

// A window that notes the time it routes with and takes every event when `take` is set.
class NotingWindow : public engine::RootWindow {
public:
    void routeInput(InputEventSet& events, float dt) override {
        hydraLog().push_back("window " + std::to_string(dt));
        while (take && !events.empty()) {
            // Each erase shrinks the set, so index 0 is the next event until none is left.
            events.erase(events[0]);
        }
    }
    bool take = false;
};

class NotingWorld : public engine::hydra::BasicWorld {
public:
    void handleInputEvents(InputEventSet& /*events*/, float dt) override {
        hydraLog().push_back("world " + std::to_string(dt));
    }

protected:
    std::unique_ptr<engine::RootWindow> makeRootWindow() override { return std::make_unique<NotingWindow>(); }
};

class BasicWorldTest : public SceneFixture {};

TEST_F(BasicWorldTest, TheRootWindowSeesTheInputFirst) {
    hydraLog().clear();
    auto* world = spawn<NotingWorld>(root());
    ASSERT_NE(world->getWindow(), nullptr);
    EXPECT_EQ(world->getWindow()->getOwner(), world);
    EXPECT_NE(world->getComponentSystem<engine::hydra::DefaultComponentSystem>(), nullptr);
    // Halves the 0.1 passed in below to 0.05, which std::to_string prints with six decimals as
    // 0.050000.
    world->setDeltaTimeFactor(0.5F);

    engine::input::InputEvent event;
    InputEventSet events;
    events.insert(&event);
    world->onInputEvents(events, 0.1F);
    EXPECT_EQ(joined(hydraLog()), "window 0.050000 world 0.050000");

    hydraLog().clear();
    // The cast holds because NotingWorld::makeRootWindow() creates a NotingWindow. The event is
    // still in the set, as neither receiver removed it in the first call.
    static_cast<NotingWindow*>(world->getWindow())->take = true;
    world->onInputEvents(events, 0.1F);
    EXPECT_EQ(joined(hydraLog()), "window 0.050000") << "nothing left for the world";

    hydraLog().clear();
    // The window emptied the set in the previous call; refilling it ties the empty log below to
    // destroy(), not to a lack of input.
    events.insert(&event);
    world->destroy();
    world->onInputEvents(events, 0.1F);
    EXPECT_EQ(joined(hydraLog()), "");
}

TEST_F(BasicWorldTest, TheSceneCameraIsKeptByHandle) {
    auto* world = spawn<engine::hydra::BasicWorld>(root());
    EXPECT_FALSE(world->getSceneCameraObject());
    const engine::hydra::GameObjectHandle camera = world->createGameObject();
    world->setSceneCamera(camera);
    EXPECT_EQ(world->getSceneCameraObject(), camera);
    camera.get()->destroy();
    EXPECT_FALSE(world->getSceneCameraObject()) << "reads empty once the object is gone";
}

}  // namespace
}  // namespace kr::test
