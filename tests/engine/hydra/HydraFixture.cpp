/*
 * Implements test messages, components, systems and tasks that write what happens to them into one
 * process-wide log, so a test can compare the order of engine calls with an expected text.
 * Components are made and freed by their system: TestSystem uses the world's pool, TraceSystem the
 * heap. A class with a hook writes its note first and runs the hook afterwards, so whatever the
 * hook causes follows in the log. The fixtures clear the log and prepare a world before each test;
 * the scripted one also binds the classes and some helpers for Lua, and has to drop its world
 * before the VM.
 */
#include "tests/engine/hydra/HydraFixture.h"

#include <cstdio>
#include <memory>

#include "engine/hydra/Behavior.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DestructionListenerBehavior.h"
#include "engine/hydra/HeartbeatBehavior.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/TimerComponent.h"
#include "engine/memory/Mempool.h"
#include "engine/scene/TypedCallbackSignal.h"
#include "krlb/ClassBinder.h"

using engine::hydra::ClassMetadata;

// The base given here has to match the one in the class declaration. The flag of forComponent is
// true just for Body, Hull and Wing, the family that is unique per object. Heir and Mute pass no
// registration function: Heir lives on Listener's handlers, Mute has none.
KR_CLASS_IMPL(kr::test::Ping, engine::hydra::Message, "test::Ping")
KR_CLASS_METADATA(kr::test::Ping, ClassMetadata::forMessage<kr::test::Ping>())
KR_CLASS_IMPL(kr::test::LoudPing, kr::test::Ping, "test::LoudPing")
KR_CLASS_METADATA(kr::test::LoudPing, ClassMetadata::forMessage<kr::test::LoudPing>())
KR_CLASS_IMPL(kr::test::LouderPing, kr::test::LoudPing, "test::LouderPing")
KR_CLASS_METADATA(kr::test::LouderPing, ClassMetadata::forMessage<kr::test::LouderPing>())
KR_CLASS_IMPL(kr::test::Other, engine::hydra::Message, "test::Other")
KR_CLASS_METADATA(kr::test::Other, ClassMetadata::forMessage<kr::test::Other>())

KR_CLASS_IMPL(kr::test::Listener, engine::hydra::Component, "test::Listener")
KR_CLASS_METADATA(kr::test::Listener, ClassMetadata::forComponent<kr::test::Listener>(
                                          false, &kr::test::Listener::registerMessageHandlers))
KR_CLASS_IMPL(kr::test::LoudListener, kr::test::Listener, "test::LoudListener")
KR_CLASS_METADATA(kr::test::LoudListener, ClassMetadata::forComponent<kr::test::LoudListener>(
                                              false, &kr::test::LoudListener::registerMessageHandlers))
KR_CLASS_IMPL(kr::test::Overrider, kr::test::Listener, "test::Overrider")
KR_CLASS_METADATA(kr::test::Overrider, ClassMetadata::forComponent<kr::test::Overrider>(
                                           false, &kr::test::Overrider::registerMessageHandlers))
KR_CLASS_IMPL(kr::test::Heir, kr::test::Listener, "test::Heir")
KR_CLASS_METADATA(kr::test::Heir, ClassMetadata::forComponent<kr::test::Heir>(false))
KR_CLASS_IMPL(kr::test::Stopper, engine::hydra::Component, "test::Stopper")
KR_CLASS_METADATA(kr::test::Stopper,
                  ClassMetadata::forComponent<kr::test::Stopper>(false,
                                                                 &kr::test::Stopper::registerMessageHandlers))
KR_CLASS_IMPL(kr::test::Mute, engine::hydra::Component, "test::Mute")
KR_CLASS_METADATA(kr::test::Mute, ClassMetadata::forComponent<kr::test::Mute>(false))
KR_CLASS_IMPL(kr::test::Body, engine::hydra::Component, "test::Body")
KR_CLASS_METADATA(kr::test::Body, ClassMetadata::forComponent<kr::test::Body>(true))
KR_CLASS_IMPL(kr::test::Hull, kr::test::Body, "test::Hull")
KR_CLASS_METADATA(kr::test::Hull, ClassMetadata::forComponent<kr::test::Hull>(true))
KR_CLASS_IMPL(kr::test::Wing, kr::test::Body, "test::Wing")
KR_CLASS_METADATA(kr::test::Wing, ClassMetadata::forComponent<kr::test::Wing>(true))

KR_CLASS_IMPL(kr::test::TestSystem, engine::hydra::ComponentSystem, "test::TestSystem")
KR_CLASS_METADATA(kr::test::TestSystem, ClassMetadata::forObject<kr::test::TestSystem>())
KR_CLASS_IMPL(kr::test::Probe, engine::hydra::Component, "test::Probe")
KR_CLASS_METADATA(kr::test::Probe, ClassMetadata::forComponent<kr::test::Probe>(false))
KR_CLASS_IMPL(kr::test::TraceSystem, engine::hydra::ComponentSystem, "test::TraceSystem")
KR_CLASS_IMPL(kr::test::NoteTask, engine::hydra::Task, "test::NoteTask")
KR_CLASS_METADATA(kr::test::TraceSystem, ClassMetadata::forObject<kr::test::TraceSystem>())

namespace kr::test {

using engine::hydra::MessageHandlerEntry;

// The log is created on first use and lives until the process ends, so entries would carry over
// between tests if SetUp did not clear it.
Log& hydraLog() {
    static Log s_log;
    return s_log;
}

// Lives outside TestSystem, which its world owns, so frees made while a world goes down can still
// be counted afterwards. Nothing here resets it: compare the values before and after.
std::int32_t& componentsFreed() {
    static std::int32_t s_freed = 0;
    return s_freed;
}

// onPing is virtual, so a call through this member pointer reaches the override in a derived
// class.
void Listener::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<Listener, &Listener::onPing>());
    out.push_back(MessageHandlerEntry::make<Listener, &Listener::onOther>());
}

// The note comes before the hook, so messages sent from the hook are logged after the one that
// caused them.
void Listener::onPing(Ping& ping) {
    hydraLog().push_back(name + ":ping");
    if (onPingHook != nullptr) {
        onPingHook(*this, ping);
    }
}

void Listener::onOther(Other& /*other*/) {
    hydraLog().push_back(name + ":other");
}

// The note has no name because HydraTest::add sets `name` only once addComponent has returned.
void Listener::attached(const engine::class_base* /*initialData*/) {
    hydraLog().push_back("attached");
}

// Logged before the hook runs, so a hook that touches other components leaves its traces after
// this entry.
void Listener::detached() {
    hydraLog().push_back(name + ":detached");
    if (onDetached) {
        onDetached(*this);
    }
}

// Lists only the addition. Ping and Other are left to the entries of Listener.
void LoudListener::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<LoudListener, &LoudListener::onLoudPing>());
}

void LoudListener::onLoudPing(LoudPing& /*ping*/) {
    hydraLog().push_back(name + ":loud");
}

// Listener's entry already leads to this override through the virtual call, so the second entry
// would log `overridden` twice if the dispatch did not drop duplicates.
void Overrider::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<Overrider, &Overrider::onPing>());
}

// Does not call Listener::onPing, so neither the `ping` note nor onPingHook happens for this
// class.
void Overrider::onPing(Ping& /*ping*/) {
    hydraLog().push_back(name + ":overridden");
}

// The order counts: `first` must come before `second` for its result to be able to keep `second`
// from running.
void Stopper::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<Stopper, &Stopper::first>());
    out.push_back(MessageHandlerEntry::make<Stopper, &Stopper::second>());
}

bool Stopper::first(Ping& /*ping*/) {
    hydraLog().push_back(name + ":first");
    return stop;
}

// Takes a pointer and returns int where `first` takes a reference and returns bool, so both
// handler shapes go through MessageHandlerEntry::make.
int Stopper::second(Ping* /*ping*/) {
    hydraLog().push_back(name + ":second");
    return 0;
}

// Appends without clearing `out`. HydraTest::SetUp adds the system with `phases` still empty.
void TestSystem::getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) {
    out.insert(out.end(), phases.begin(), phases.end());
}

// Hull and Wing are listed but not their base Body. Probe is missing too, since TraceSystem makes
// it.
void TestSystem::getComponentTypes(std::vector<const engine::casting::class_info*>& out) {
    out.insert(out.end(),
               {&Listener::staticClassInfo(), &LoudListener::staticClassInfo(), &Overrider::staticClassInfo(),
                &Heir::staticClassInfo(), &Stopper::staticClassInfo(), &Mute::staticClassInfo(),
                &Hull::staticClassInfo(), &Wing::staticClassInfo()});
}

// Keeps the address of the pool pointer, not the pool, so the MempoolPtr has to outlive this
// system. Creating or destroying a component needs this call first.
void TestSystem::attach(const engine::MempoolPtr* pool) {
    m_pool = pool;
}

// The size comes from the class info, so one function builds any of the listed classes in a
// 16-byte aligned block, and the metadata runs the matching constructor there.
engine::hydra::Component* TestSystem::createComponent(const engine::casting::class_info& cls) {
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    void* const memory = mempool_memalign(m_pool->get(), 16, cls.m_size);
    ++live;
    return static_cast<engine::hydra::Component*>(metadata->constructInPlace(memory));
}

// The order is fixed: id and class info are read while the object is alive, then its destructor
// runs, and only then does the block go back to the pool it came from. A plain delete would be
// wrong for pool memory.
void TestSystem::destroyComponent(engine::hydra::Component* component) {
    freedIds.push_back(component->id());
    --live;
    ++componentsFreed();
    ClassMetadata::of(component->classInfo())->destroyInPlace(component);
    mempool_free(m_pool->get(), component);
}

// Leaves out world.created(), which TaskTest calls for itself. The world owns the system; `system`
// is only a view of it and is valid as long as the world keeps it.
void HydraTest::SetUp() {
    hydraLog().clear();
    world.initialize();
    system = static_cast<TestSystem*>(world.addComponentSystem(std::make_unique<TestSystem>()));
}

// Puts a space between entries only: {"a:ping", "a:other"} gives "a:ping a:other" and an empty log
// gives "". An empty first entry leaves no trace, as the text is still empty when the second
// arrives.
std::string joined(const Log& log) {
    std::string text;
    for (const std::string& entry : log) {
        text += (text.empty() ? "" : " ") + entry;
    }
    return text;
}

// A probe named `a` processed at game frame 3 notes "p:a@3".
void Probe::process(float /*dt*/) {
    hydraLog().push_back("p:" + name + "@" + std::to_string(getWorld()->getGameFrame()));
    if (onProcess) {
        onProcess(*this);
    }
}

void TraceSystem::getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) {
    out.insert(out.end(), phases.begin(), phases.end());
}

void TraceSystem::getComponentTypes(std::vector<const engine::casting::class_info*>& out) {
    out.push_back(&Probe::staticClassInfo());
}

// The system's name goes in front, so several systems can share the log: `b` in phase 2 notes
// "bu2", a nameless one "u2".
void TraceSystem::update(std::uint32_t phase, float dt) {
    lastDt = dt;
    hydraLog().push_back(name + "u" + std::to_string(phase));
    if (onPhase) {
        onPhase(phase);
    }
}

// Runs the same hook as update with the phase alone, so a hook cannot tell the two passes apart by
// its argument. The times go into separate fields, whose -1 means that this pass has not run yet.
void TraceSystem::variableUpdate(std::uint32_t phase, float dt, float alpha) {
    lastVariableDt = dt;
    lastAlpha = alpha;
    hydraLog().push_back(name + "v" + std::to_string(phase));
    if (onPhase) {
        onPhase(phase);
    }
}

// The class can be ignored because getComponentTypes offers nothing but Probe.
engine::hydra::Component* TraceSystem::createComponent(const engine::casting::class_info& /*cls*/) {
    return new Probe();
}

// The cast holds because createComponent makes only Probes. The name is read before the delete.
void TraceSystem::destroyComponent(engine::hydra::Component* component) {
    hydraLog().push_back("free:" + static_cast<Probe*>(component)->name);
    delete component;
}

// The note is written whether or not the message is consumed.
bool TraceSystem::receiveMessage(engine::hydra::Message* /*message*/) {
    hydraLog().push_back("msg:" + name);
    return consumes;
}

namespace {

using engine::hydra::Component;

// The component must belong to a world; the pointer is not checked.
engine::hydra::World& worldOf(const Component& self) {
    return *self.getWorld();
}

// An unknown label gives a null object and the call does nothing.
void destroyLabelled(Component& self, const std::string& label) {
    if (engine::hydra::GameObject* const object = worldOf(self).findGameObjectByLabel(label).get()) {
        object->destroy();
    }
}

// The label is set before the behaviour is added, so the object can already be found by it while
// the behaviour starts. `data` lives on the stack and ends with this call.
bool spawnBehavior(Component& self, const std::string& label, krlb::Ref table) {
    engine::hydra::GameObject* const object = worldOf(self).createGameObject().get();
    if (object == nullptr) {
        return false;
    }
    object->setLabel(label);
    const engine::hydra::LuaTableInitialData data(std::move(table));
    return object->addComponent<engine::hydra::LuaBehavior>(&data) != nullptr;
}

void destroyObject(Component& self) {
    if (engine::hydra::GameObject* const object = self.getGameObject().get()) {
        object->destroy();
    }
}

// An object without an owner is left alone.
void destroyOwner(Component& self) {
    if (engine::hydra::GameObject* const object = self.getGameObject().get()) {
        if (engine::hydra::GameObject* const owner = object->getOwner().get()) {
            owner->destroy();
        }
    }
}

// Ends the world from inside a script; the World object itself stays with the fixture.
void destroyWorld(Component& self) {
    worldOf(self).destroy();
}

// Returns 0 when there is no object or no timer, otherwise what the timer's addTrigger returns.
std::int32_t addTrigger(Component& self, float delay, krlb::Ref function) {
    engine::hydra::GameObject* const object = self.getGameObject().get();
    auto* const timer = object == nullptr ? nullptr : object->addComponent<engine::hydra::TimerComponent>();
    if (timer == nullptr) {
        return 0;
    }
    engine::hydra::TimerComponent::Callback callback;
    callback.connectScriptFunction(function);
    return timer->addTrigger(delay, callback);
}

std::uint32_t frame(Component& self) {
    return worldOf(self).getGameFrame();
}

// luaL_checkstring raises a Lua error for anything but a string or number, so nothing is logged
// then. The 0 is the number of Lua results.
int note(lua_State* L) {
    hydraLog().emplace_back(luaL_checkstring(L, 1));
    return 0;
}

}  // namespace

// The base SetUp must run first, because the bindings below need its VM in `L`.
void ScriptedWorldTest::SetUp() {
    ScriptFixture::SetUp();
    hydraLog().clear();
    lua_register(L, "note", &note);
    // Free functions with a Component& as first parameter are bound as methods beside the real
    // members. Component comes before its subclasses, as a subclass needs its base in the VM.
    krlb::ClassBinder<Component>(L, "Component")
        .method<&Component::destroy>("destroy")
        .method<&Component::id>("id")
        .method<&Component::isDestroyed>("isDestroyed")
        .method<&destroyLabelled>("destroyLabelled")
        .method<&spawnBehavior>("spawnBehavior")
        .method<&destroyObject>("destroyObject")
        .method<&destroyOwner>("destroyOwner")
        .method<&destroyWorld>("destroyWorld")
        .method<&addTrigger>("addTrigger")
        .method<&frame>("frame");
    krlb::ClassBinder<engine::hydra::Behavior>(L, "Behavior");
    krlb::ClassBinder<engine::hydra::LuaBehavior>(L, "LuaBehavior");
    krlb::ClassBinder<engine::hydra::DestructionListenerBehavior>(L, "DestructionListenerBehavior");
    krlb::ClassBinder<engine::hydra::HeartbeatBehavior>(L, "HeartbeatBehavior")
        .method<&engine::hydra::HeartbeatBehavior::start>("start")
        .method<&engine::hydra::HeartbeatBehavior::stop>("stop");
    krlb::ClassBinder<engine::hydra::TimerComponent>(L, "TimerComponent");
    krlb::ClassBinder<engine::hydra::Message>(L, "Message");
    krlb::ClassBinder<engine::ActorBase>(L, "ActorBase");
    krlb::ClassBinder<engine::Game>(L, "Game");
    krlb::ClassBinder<engine::hydra::World>(L, "World")
        .method<&engine::hydra::World::getGameFrame>("frame")
        .method<&engine::hydra::World::destroy>("destroy");
    // Built once the classes are bound; initialize() precedes created().
    world = std::make_unique<engine::hydra::World>();
    world->initialize();
    world->created();
}

void ScriptedWorldTest::TearDown() {
    // Behaviours and timer callbacks may hold references into the VM, so the world must release
    // them while the VM still exists.
    world.reset();
    ScriptFixture::TearDown();
}

// "{a = 1}" runs as "t = {a = 1}". The next call overwrites the global, but a Ref returned earlier
// keeps its own table. If the code fails, the error is reported and the Ref refers to whatever `t`
// held before.
krlb::Ref ScriptedWorldTest::table(const std::string& code) {
    EXPECT_EQ(run("t = " + code), "");
    lua_getglobal(L, "t");
    krlb::Ref ref = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return ref;
}

// Ticking by exactly one dt should advance the frame by one. A failed ASSERT leaves only this
// helper; the calling test goes on.
void ScriptedWorldTest::steps(int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t before = world->getGameFrame();
        world->tick(world->getDt());
        ASSERT_EQ(world->getGameFrame(), before + 1) << "one step per frame";
    }
}

engine::hydra::GameObject* ScriptedWorldTest::make(const std::string& label) {
    engine::hydra::GameObject* const object = world->createGameObject().get();
    object->setLabel(label);
    return object;
}

NoteTask::~NoteTask() {
    hydraLog().push_back("delete:" + name);
}

// Resets the count, so a restarted task runs its full length again: with length 2 it needs two
// more updates.
void NoteTask::start(engine::hydra::GameObject* /*object*/) {
    m_active = true;
    updates = 0;
    hydraLog().push_back("start:" + name);
}

// Counts before the hook, so with length 1 isFinished() is already true inside onUpdate.
void NoteTask::update(engine::hydra::GameObject* /*object*/, engine::hydra::TaskComponent* component,
                      float dt) {
    ++updates;
    lastDt = dt;
    hydraLog().push_back("update:" + name);
    if (onUpdate) {
        onUpdate(component);
    }
}

// Leaves `updates` as it is; a finished task stays finished until the next start.
void NoteTask::stop() {
    m_active = false;
    hydraLog().push_back("stop:" + name);
}

// created() has to come before the task component is added, since it brings in the task system. A
// failed ASSERT here keeps gtest from running the test body with a null `tasks`.
void TaskTest::SetUp() {
    HydraTest::SetUp();
    world.created();
    object = make("tasked");
    tasks = object->addComponent<engine::hydra::TaskComponent>();
    ASSERT_NE(tasks, nullptr);
}

void TaskTest::steps(int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t before = world.getGameFrame();
        world.tick(world.getDt());
        ASSERT_EQ(world.getGameFrame(), before + 1) << "one step per frame";
    }
}

engine::hydra::GameObject* HydraTest::make(const std::string& label) {
    engine::hydra::GameObject* const object = world.createGameObject().get();
    object->setLabel(label);
    return object;
}

}  // namespace kr::test
