#pragma once
// The entity tests' world: an initialised World with one component system that places the test
// components in the world's pool, and components that note every message they handle in a shared log
// ("<name>:<handler>").

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/Message.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/World.h"

namespace kr::test {

using Log = std::vector<std::string>;
Log& hydraLog();
// Components that any TestSystem has freed, in every world so far.
std::int32_t& componentsFreed();

// Messages: Ping <- LoudPing <- LouderPing, and Other.
class Ping : public engine::hydra::Message {
    KR_CLASS(Ping, engine::hydra::Message)
    int hops = 0;
};
class LoudPing : public Ping {
    KR_CLASS(LoudPing, Ping)
};
class LouderPing : public LoudPing {
    KR_CLASS(LouderPing, LoudPing)
};
class Other : public engine::hydra::Message {
    KR_CLASS(Other, engine::hydra::Message)
};

// Notes its name on every message it handles; what it does besides is up to the test.
class Listener : public engine::hydra::Component {
    KR_CLASS(Listener, engine::hydra::Component)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out);

    virtual void onPing(Ping& ping);
    void onOther(Other& other);
    void attached(const engine::class_base* initialData) override;
    void detached() override;

    std::string name;
    // Called from onPing after the note.
    void (*onPingHook)(Listener& self, Ping& ping) = nullptr;
};

// Has a handler of its own for LoudPing, so LoudPing and LouderPing reach only that one.
class LoudListener : public Listener {
    KR_CLASS(LoudListener, Listener)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out);
    void onLoudPing(LoudPing& ping);
};

// Overrides the virtual handler and registers it again: it must still run once per message.
class Overrider : public Listener {
    KR_CLASS(Overrider, Listener)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out);
    void onPing(Ping& ping) override;
};

// Registers nothing of its own: inherits Listener's handlers.
class Heir : public Listener {
    KR_CLASS(Heir, Listener)
};

// Two handlers for Ping; the first stops the dispatch when `stop` is set.
class Stopper : public engine::hydra::Component {
    KR_CLASS(Stopper, engine::hydra::Component)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out);
    bool first(Ping& ping);
    int second(Ping* ping);

    std::string name;
    bool stop = false;
};

// No handlers at all.
class Mute : public engine::hydra::Component {
    KR_CLASS(Mute, engine::hydra::Component)
};

// A family unique per object: Body <- {Hull, Wing}.
class Body : public engine::hydra::Component {
    KR_CLASS(Body, engine::hydra::Component)
};
class Hull : public Body {
    KR_CLASS(Hull, Body)
};
class Wing : public Body {
    KR_CLASS(Wing, Body)
};

// Makes every test component class in the world's pool and notes what it frees.
class TestSystem : public engine::hydra::ComponentSystem {
    KR_CLASS(TestSystem, engine::hydra::ComponentSystem)

    void getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) override;
    void getComponentTypes(std::vector<const engine::casting::class_info*>& out) override;
    void attach(mempool** pool) override;
    engine::hydra::Component* createComponent(const engine::casting::class_info& cls) override;
    void destroyComponent(engine::hydra::Component* component) override;

    std::vector<engine::hydra::UpdatePhase> phases;
    std::int32_t live = 0;
    std::vector<std::int32_t> freedIds;

private:
    mempool** m_pool = nullptr;
};

class HydraTest : public ::testing::Test {
protected:
    void SetUp() override;

    template <class T = Listener>
    T* add(engine::hydra::GameObject* object, const std::string& name = {}) {
        T* const component = object->addComponent<T>();
        if constexpr (requires { component->name; }) {
            if (component != nullptr) {
                component->name = name;
            }
        }
        return component;
    }
    // A new root object, by pointer (valid until the flush after its destruction).
    engine::hydra::GameObject* make(const std::string& label = {});

    engine::hydra::World world;
    TestSystem* system = nullptr;
};

}  // namespace kr::test
