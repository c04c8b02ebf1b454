// Message dispatch through a world: to one object with one receiving component (mode 0, sent by the
// object itself and through a handle), and down a tree of ten objects with one receiving component
// each (modes 1 and 2). The baseline is the handler called directly through a virtual call on the
// same component; "messages/s" counts messages sent, "receivers/s" the handler calls they cause, and
// "vs_direct" is the dispatch's time per handler call over the direct call's, both measured in the
// same run.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/Message.h"
#include "engine/hydra/MessageDispatcher.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/World.h"
#include "engine/memory/Mempool.h"
#include "engine/memory/MempoolPtr.h"

namespace {

class Tick : public engine::hydra::Message {
    KR_CLASS(Tick, engine::hydra::Message)
    std::uint64_t count = 0;
};

class Counter : public engine::hydra::Component {
    KR_CLASS(Counter, engine::hydra::Component)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out) {
        out.push_back(engine::hydra::MessageHandlerEntry::make<Counter, &Counter::onTick>());
    }
    virtual void onTick(Tick& tick) { ++tick.count; }
};

class CounterSystem : public engine::hydra::ComponentSystem {
    KR_CLASS(CounterSystem, engine::hydra::ComponentSystem)

    void getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& /*out*/) override {}
    void getComponentTypes(std::vector<const engine::casting::class_info*>& out) override {
        out.push_back(&Counter::staticClassInfo());
    }
    void attach(const engine::MempoolPtr* pool) override { m_pool = pool; }
    engine::hydra::Component* createComponent(const engine::casting::class_info& /*cls*/) override {
        return new (mempool_memalign(m_pool->get(), 16, sizeof(Counter))) Counter();
    }
    void destroyComponent(engine::hydra::Component* component) override {
        component->~Component();
        mempool_free(m_pool->get(), component);
    }

private:
    const engine::MempoolPtr* m_pool = nullptr;
};

}  // namespace

KR_CLASS_IMPL(Tick, engine::hydra::Message, "bench::Tick")
KR_CLASS_IMPL(Counter, engine::hydra::Component, "bench::Counter")
KR_CLASS_METADATA(Counter,
                  engine::hydra::ClassMetadata::forComponent<Counter>(false,
                                                                      &Counter::registerMessageHandlers))
KR_CLASS_IMPL(CounterSystem, engine::hydra::ComponentSystem, "bench::CounterSystem")

namespace {

using Clock = std::chrono::steady_clock;

struct Scene {
    engine::hydra::World world;
    engine::hydra::GameObject* root = nullptr;
    Counter* first = nullptr;

    // `objects` objects in a tree: the root, two children, their children and so on.
    explicit Scene(int objects) {
        world.initialize();
        world.addComponentSystem(std::make_unique<CounterSystem>());
        std::vector<engine::hydra::GameObject*> made{world.createGameObject().get()};
        while (static_cast<int>(made.size()) < objects) {
            made.push_back(made[(made.size() - 1) / 2]->spawn().get());
        }
        for (engine::hydra::GameObject* object : made) {
            object->addComponent<Counter>();
        }
        root = made.front();
        first = root->getComponent<Counter>();
    }
};

// Each iteration sends one message and, on the side, makes the same number of direct calls, so both
// see the same machine load.
void dispatch(benchmark::State& state, int objects, std::int32_t mode, bool throughHandle = false) {
    Scene scene(objects);
    const engine::hydra::GameObjectHandle handle(scene.root);
    engine::hydra::MessageDispatcher& dispatcher = scene.world.getDispatcher();
    Tick tick;
    constexpr int kBatch = 256;
    double dispatchSeconds = 0.0;
    double directSeconds = 0.0;
    std::uint64_t messages = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (throughHandle) {
            for (int i = 0; i < kBatch; ++i) {
                dispatcher.dispatch(handle, &tick, mode);
            }
        } else {
            for (int i = 0; i < kBatch; ++i) {
                scene.root->sendMessage(&tick, mode);
            }
        }
        const auto middle = Clock::now();
        Counter* volatile receiver = scene.first;
        for (int i = 0; i < kBatch * objects; ++i) {
            receiver->onTick(tick);
        }
        const auto end = Clock::now();
        dispatchSeconds += std::chrono::duration<double>(middle - start).count();
        directSeconds += std::chrono::duration<double>(end - middle).count();
        messages += kBatch;
        benchmark::DoNotOptimize(tick.count);
    }
    const auto receivers = static_cast<double>(messages) * objects;
    state.counters["messages/s"] = static_cast<double>(messages) / dispatchSeconds;
    state.counters["receivers/s"] = receivers / dispatchSeconds;
    state.counters["dispatch_ns"] = dispatchSeconds * 1e9 / static_cast<double>(messages);
    state.counters["direct_ns"] = directSeconds * 1e9 / receivers;
    state.counters["vs_direct"] = (dispatchSeconds / receivers) / (directSeconds / receivers);
}

void BM_Dispatch_Mode0_OneReceiver(benchmark::State& state) {
    dispatch(state, 1, engine::hydra::GameObject::kThisObject);
}
// What scripts and other objects pay: the handle resolved through the world registry first.
void BM_Dispatch_Mode0_ThroughHandle(benchmark::State& state) {
    dispatch(state, 1, engine::hydra::GameObject::kThisObject, true);
}
void BM_Dispatch_Mode1_TreeOf10(benchmark::State& state) {
    dispatch(state, 10, engine::hydra::GameObject::kDepthFirst);
}
void BM_Dispatch_Mode2_TreeOf10(benchmark::State& state) {
    dispatch(state, 10, engine::hydra::GameObject::kBreadthFirst);
}

}  // namespace

BENCHMARK(BM_Dispatch_Mode0_OneReceiver);
BENCHMARK(BM_Dispatch_Mode0_ThroughHandle);
BENCHMARK(BM_Dispatch_Mode1_TreeOf10);
BENCHMARK(BM_Dispatch_Mode2_TreeOf10);
