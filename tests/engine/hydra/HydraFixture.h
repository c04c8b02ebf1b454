#pragma once
// The entity tests' world: an initialised World with one component system that places the test
// components in the world's pool, and components that note every message they handle in a shared log
// ("<name>:<handler>").

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/Message.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/Task.h"
#include "engine/hydra/TaskComponent.h"
#include "engine/hydra/World.h"
#include "krlb/Ref.h"
#include "tests/krlb/ScriptFixture.h"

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
    // Called from detached after the note.
    std::function<void(Listener& self)> onDetached;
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
    void attach(const engine::MempoolPtr* pool) override;
    engine::hydra::Component* createComponent(const engine::casting::class_info& cls) override;
    void destroyComponent(engine::hydra::Component* component) override;

    std::vector<engine::hydra::UpdatePhase> phases;
    std::int32_t live = 0;
    std::vector<std::int32_t> freedIds;

private:
    const engine::MempoolPtr* m_pool = nullptr;
};

// Notes "p:<name>@<step>" when processed, then runs its hook.
class Probe : public engine::hydra::Component {
    KR_CLASS(Probe, engine::hydra::Component)

    void process(float dt) override;

    std::string name;
    std::function<void(Probe&)> onProcess;
};

// Notes every phase it runs ("u<phase>" in fixed steps, "v<phase>" in the variable pass) and then
// runs its hook; makes Probes on the heap and notes "free:<name>" when it frees one; notes
// "msg:<name>" for every world message and consumes it when `consumes` is set.
class TraceSystem : public engine::hydra::ComponentSystem {
    KR_CLASS(TraceSystem, engine::hydra::ComponentSystem)

    void getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) override;
    void getComponentTypes(std::vector<const engine::casting::class_info*>& out) override;
    void update(std::uint32_t phase, float dt) override;
    void variableUpdate(std::uint32_t phase, float dt, float alpha) override;
    engine::hydra::Component* createComponent(const engine::casting::class_info& cls) override;
    void destroyComponent(engine::hydra::Component* component) override;
    bool receiveMessage(engine::hydra::Message* message) override;

    std::string name;
    std::vector<engine::hydra::UpdatePhase> phases;
    std::function<void(std::uint32_t phase)> onPhase;
    bool consumes = false;
    // The time arguments of the last calls.
    float lastDt = 0.0F;
    float lastVariableDt = -1.0F;
    float lastAlpha = -1.0F;
};

// "<a> <b> ..." of the log, for comparing with one expected text.
std::string joined(const Log& log);

// A created world (its default system with the timer and the behaviours) beside a VM in which the
// entity classes and a few test helpers are bound. The world goes before the VM.
//
// Scripts see: note(text) (appends to hydraLog), and on every component
// destroyLabelled(label), spawnBehavior(label, table) (a new root object with a LuaBehavior that
// gets the table; false when refused), destroyObject(), destroyOwner(), destroyWorld(),
// addTrigger(delay, function) (on the object's timer) and frame() (the world's step count).
class ScriptedWorldTest : public ScriptFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs "t = <code>" and refers to t.
    krlb::Ref table(const std::string& code);
    // Ticks the world through `steps` fixed steps, one frame each.
    void steps(int count);
    engine::hydra::GameObject* make(const std::string& label = {});

    std::unique_ptr<engine::hydra::World> world;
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

// Notes "start:<name>", "update:<name>", "stop:<name>" and "delete:<name>"; finished after `length`
// updates since its start (at once for 0). `onUpdate` runs after the note of an update.
class NoteTask : public engine::hydra::Task {
    KR_CLASS(NoteTask, engine::hydra::Task)

    explicit NoteTask(std::string name_, int length_ = 1) : name(std::move(name_)), length(length_) {}
    ~NoteTask() override;

    [[nodiscard]] bool isFinished() const override { return updates >= length; }
    void start(engine::hydra::GameObject* object) override;
    void update(engine::hydra::GameObject* object, engine::hydra::TaskComponent* component,
                float dt) override;
    void stop() override;

    std::string name;
    int length;
    int updates = 0;
    float lastDt = 0.0F;
    std::function<void(engine::hydra::TaskComponent* component)> onUpdate;
};

// A created world (transform, task and default systems) with one object and its task component.
class TaskTest : public HydraTest {
protected:
    void SetUp() override;
    // Ticks the world through `count` fixed steps, one frame each.
    void steps(int count);
    // Adds the task to the object's component and returns it.
    template <class T>
    T* run(std::unique_ptr<T> task) {
        T* const raw = task.get();
        tasks->add(std::move(task));
        return raw;
    }

    engine::hydra::GameObject* object = nullptr;
    engine::hydra::TaskComponent* tasks = nullptr;
};

}  // namespace kr::test
