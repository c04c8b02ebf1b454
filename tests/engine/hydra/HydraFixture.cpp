#include "tests/engine/hydra/HydraFixture.h"

#include <memory>

#include "engine/hydra/ClassMetadata.h"
#include "engine/memory/Mempool.h"

using engine::hydra::ClassMetadata;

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

namespace kr::test {

using engine::hydra::MessageHandlerEntry;

Log& hydraLog() {
    static Log s_log;
    return s_log;
}

std::int32_t& componentsFreed() {
    static std::int32_t s_freed = 0;
    return s_freed;
}

void Listener::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<Listener, &Listener::onPing>());
    out.push_back(MessageHandlerEntry::make<Listener, &Listener::onOther>());
}

void Listener::onPing(Ping& ping) {
    hydraLog().push_back(name + ":ping");
    if (onPingHook != nullptr) {
        onPingHook(*this, ping);
    }
}

void Listener::onOther(Other& /*other*/) {
    hydraLog().push_back(name + ":other");
}

void Listener::attached(const engine::class_base* /*initialData*/) {
    hydraLog().push_back("attached");
}

void Listener::detached() {
    hydraLog().push_back(name + ":detached");
}

void LoudListener::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<LoudListener, &LoudListener::onLoudPing>());
}

void LoudListener::onLoudPing(LoudPing& /*ping*/) {
    hydraLog().push_back(name + ":loud");
}

void Overrider::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<Overrider, &Overrider::onPing>());
}

void Overrider::onPing(Ping& /*ping*/) {
    hydraLog().push_back(name + ":overridden");
}

void Stopper::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<Stopper, &Stopper::first>());
    out.push_back(MessageHandlerEntry::make<Stopper, &Stopper::second>());
}

bool Stopper::first(Ping& /*ping*/) {
    hydraLog().push_back(name + ":first");
    return stop;
}

int Stopper::second(Ping* /*ping*/) {
    hydraLog().push_back(name + ":second");
    return 0;
}

void TestSystem::getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) {
    out.insert(out.end(), phases.begin(), phases.end());
}

void TestSystem::getComponentTypes(std::vector<const engine::casting::class_info*>& out) {
    out.insert(out.end(),
               {&Listener::staticClassInfo(), &LoudListener::staticClassInfo(), &Overrider::staticClassInfo(),
                &Heir::staticClassInfo(), &Stopper::staticClassInfo(), &Mute::staticClassInfo(),
                &Hull::staticClassInfo(), &Wing::staticClassInfo()});
}

void TestSystem::attach(mempool** pool) {
    m_pool = pool;
}

engine::hydra::Component* TestSystem::createComponent(const engine::casting::class_info& cls) {
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    void* const memory = mempool_memalign(*m_pool, 16, cls.m_size);
    ++live;
    return static_cast<engine::hydra::Component*>(metadata->constructInPlace(memory));
}

void TestSystem::destroyComponent(engine::hydra::Component* component) {
    freedIds.push_back(component->id());
    --live;
    ++componentsFreed();
    ClassMetadata::of(component->classInfo())->destroyInPlace(component);
    mempool_free(*m_pool, component);
}

void HydraTest::SetUp() {
    hydraLog().clear();
    world.initialize();
    system = static_cast<TestSystem*>(world.addComponentSystem(std::make_unique<TestSystem>()));
}

engine::hydra::GameObject* HydraTest::make(const std::string& label) {
    engine::hydra::GameObject* const object = world.createGameObject().get();
    object->setLabel(label);
    return object;
}

}  // namespace kr::test
