#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/scene/input/InputEvent.h"
#include "engine/scene/input/InputEventSet.h"
#include "engine/scene/input/TouchEvent.h"
#include "game/EnemySpawner.h"
#include "game/NativeNinjaComponent.h"
#include "game/Structure.h"
#include "tests/game/NinjaWorldFixture.h"

namespace kr::test {
namespace {

using engine::hydra::DefaultComponentSystem;
using engine::input::TouchEvent;

class NinjaWorldTest : public NinjaWorldFixture {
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
    EXPECT_TRUE(defaults->isRegistered(game::NativeNinjaComponent::staticClassInfo()));
    EXPECT_TRUE(defaults->isRegistered(game::Structure::staticClassInfo()));
    EXPECT_TRUE(defaults->isRegistered(game::EnemySpawner::staticClassInfo()));
    EXPECT_TRUE(defaults->isRegistered(engine::hydra::LuaBehavior::staticClassInfo()));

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
