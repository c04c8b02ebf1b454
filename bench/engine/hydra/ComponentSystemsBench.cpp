// N game objects, each with a component of each of three trivial systems that update all their
// components once per fixed step: motion (position += velocity dt), spin (angle += rate dt, kept
// within a turn) and age (seconds += dt, steps + 1). The baseline does the same arithmetic on plain
// arrays, one per field; "vs_plain" is the world's step over the baseline's, both timed in turns in
// the same run.
//
// Two ways of writing the systems: "InArrays" keeps each component's data in the system's
// ComponentArray, the component holding its index; "InComponents" keeps the data inside the
// component, each behind a list node in one pool block, walked in creation order as the task
// system walks its components. "pool_bytes/entity" is how far the world's pool grew per entity
// (the object and its three components), "block_bytes/entity" what those blocks take of it (their
// usable bytes and the pool's two words in front of each), "array_bytes/entity" what the systems'
// arrays hold per entity.

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/Alternating.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentArray.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/World.h"
#include "engine/math/Vector3.h"
#include "engine/memory/Mempool.h"

namespace {

using engine::hydra::Component;
using engine::hydra::ComponentArray;
using engine::hydra::ComponentSystem;

constexpr float kTurn = 6.28318530718F;

struct Motion {
    Vector3<float> position;
    Vector3<float> velocity;
};
struct Spin {
    float angle = 0.0F;
    float rate = 0.0F;
};
struct Age {
    float seconds = 0.0F;
    std::uint32_t steps = 0;
};

Motion motionOf(std::size_t i) {
    const auto f = static_cast<float>(i % 97);
    return {{f, 0.5F * f, 0.0F}, {0.01F * f, -0.02F, 0.03F}};
}
Spin spinOf(std::size_t i) {
    return {0.0F, 0.1F + 0.001F * static_cast<float>(i % 13)};
}

void step(Motion& m, float dt) {
    m.position += m.velocity * dt;
}
void step(Spin& s, float dt) {
    s.angle += s.rate * dt;
    if (s.angle >= kTurn) {
        s.angle -= kTurn;
    }
}
void step(Age& a, float dt) {
    a.seconds += dt;
    ++a.steps;
}

// ---------------------------------------------------------------------------------------------
// Data in the systems' arrays

class Mover : public Component {
    KR_CLASS(Mover, Component)
    std::uint32_t element = 0;
};
class Spinner : public Component {
    KR_CLASS(Spinner, Component)
    std::uint32_t element = 0;
};
class Ager : public Component {
    KR_CLASS(Ager, Component)
    std::uint32_t element = 0;
};

template <class C, class Data, std::uint32_t Phase>
class ArraySystem : public ComponentSystem {
public:
    void getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) override {
        out.push_back({Phase, 100});
    }
    void getComponentTypes(std::vector<const engine::casting::class_info*>& out) override {
        out.push_back(&C::staticClassInfo());
    }
    Component* createComponent(const engine::casting::class_info& /*cls*/) override {
        void* const memory = mempool_malloc(getWorld()->getPool(), sizeof(C));
        if (memory == nullptr) {
            return nullptr;
        }
        C* const component = new (memory) C();
        component->element = data.add(component);
        return component;
    }
    void destroyComponent(Component* component) override {
        auto* const c = static_cast<C*>(component);
        if (Component* const moved = data.remove(c->element)) {
            static_cast<C*>(moved)->element = c->element;
        }
        c->~C();
        mempool_free(getWorld()->getPool(), c);
    }
    void update(std::uint32_t /*phase*/, float dt) override {
        for (Data& d : data) {
            step(d, dt);
        }
    }

    ComponentArray<Data> data;
};

class MoverSystem : public ArraySystem<Mover, Motion, 10> {
    KR_CLASS(MoverSystem, ComponentSystem)
};
class SpinnerSystem : public ArraySystem<Spinner, Spin, 11> {
    KR_CLASS(SpinnerSystem, ComponentSystem)
};
class AgerSystem : public ArraySystem<Ager, Age, 12> {
    KR_CLASS(AgerSystem, ComponentSystem)
};

// ---------------------------------------------------------------------------------------------
// Data in the components, behind list nodes

class MotionComponent : public Component {
    KR_CLASS(MotionComponent, Component)
    Motion data;
};
class SpinComponent : public Component {
    KR_CLASS(SpinComponent, Component)
    Spin data;
};
class AgeComponent : public Component {
    KR_CLASS(AgeComponent, Component)
    Age data;
};

template <class C, std::uint32_t Phase>
class ListSystem : public ComponentSystem {
public:
    struct alignas(16) Node {
        Node* next = nullptr;
        Node* prev = nullptr;
    };

    ListSystem() { m_list.next = m_list.prev = &m_list; }
    void getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) override {
        out.push_back({Phase, 100});
    }
    void getComponentTypes(std::vector<const engine::casting::class_info*>& out) override {
        out.push_back(&C::staticClassInfo());
    }
    Component* createComponent(const engine::casting::class_info& /*cls*/) override {
        void* const block = mempool_malloc(getWorld()->getPool(), sizeof(Node) + sizeof(C));
        if (block == nullptr) {
            return nullptr;
        }
        Node* const node = new (block) Node();
        node->prev = m_list.prev;
        node->next = &m_list;
        m_list.prev->next = node;
        m_list.prev = node;
        return new (static_cast<unsigned char*>(block) + sizeof(Node)) C();
    }
    void destroyComponent(Component* component) override {
        auto* const c = static_cast<C*>(component);
        Node* const node = reinterpret_cast<Node*>(reinterpret_cast<unsigned char*>(c) - sizeof(Node));
        node->prev->next = node->next;
        node->next->prev = node->prev;
        c->~C();
        mempool_free(getWorld()->getPool(), node);
    }
    void update(std::uint32_t /*phase*/, float dt) override {
        for (Node* node = m_list.next; node != &m_list; node = node->next) {
            step(reinterpret_cast<C*>(reinterpret_cast<unsigned char*>(node) + sizeof(Node))->data, dt);
        }
    }

private:
    Node m_list;
};

class MotionSystem : public ListSystem<MotionComponent, 10> {
    KR_CLASS(MotionSystem, ComponentSystem)
};
class SpinSystem : public ListSystem<SpinComponent, 11> {
    KR_CLASS(SpinSystem, ComponentSystem)
};
class AgeSystem : public ListSystem<AgeComponent, 12> {
    KR_CLASS(AgeSystem, ComponentSystem)
};

}  // namespace

KR_CLASS_IMPL(Mover, engine::hydra::Component, "bench::Mover")
KR_CLASS_IMPL(Spinner, engine::hydra::Component, "bench::Spinner")
KR_CLASS_IMPL(Ager, engine::hydra::Component, "bench::Ager")
KR_CLASS_IMPL(MoverSystem, engine::hydra::ComponentSystem, "bench::MoverSystem")
KR_CLASS_IMPL(SpinnerSystem, engine::hydra::ComponentSystem, "bench::SpinnerSystem")
KR_CLASS_IMPL(AgerSystem, engine::hydra::ComponentSystem, "bench::AgerSystem")
KR_CLASS_IMPL(MotionComponent, engine::hydra::Component, "bench::MotionComponent")
KR_CLASS_IMPL(SpinComponent, engine::hydra::Component, "bench::SpinComponent")
KR_CLASS_IMPL(AgeComponent, engine::hydra::Component, "bench::AgeComponent")
KR_CLASS_IMPL(MotionSystem, engine::hydra::ComponentSystem, "bench::MotionSystem")
KR_CLASS_IMPL(SpinSystem, engine::hydra::ComponentSystem, "bench::SpinSystem")
KR_CLASS_IMPL(AgeSystem, engine::hydra::ComponentSystem, "bench::AgeSystem")

namespace {

// The baseline: one plain array per field.
struct Plain {
    std::vector<Vector3<float>> position;
    std::vector<Vector3<float>> velocity;
    std::vector<float> angle;
    std::vector<float> rate;
    std::vector<float> seconds;
    std::vector<std::uint32_t> steps;

    explicit Plain(std::size_t count) : angle(count), seconds(count), steps(count) {
        for (std::size_t i = 0; i < count; ++i) {
            const Motion m = motionOf(i);
            position.push_back(m.position);
            velocity.push_back(m.velocity);
            rate.push_back(spinOf(i).rate);
        }
    }

    void step(float dt) {
        for (std::size_t i = 0; i < position.size(); ++i) {
            position[i] += velocity[i] * dt;
        }
        for (std::size_t i = 0; i < angle.size(); ++i) {
            angle[i] += rate[i] * dt;
            if (angle[i] >= kTurn) {
                angle[i] -= kTurn;
            }
        }
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            seconds[i] += dt;
            ++steps[i];
        }
        benchmark::DoNotOptimize(position.data());
        benchmark::DoNotOptimize(angle.data());
        benchmark::DoNotOptimize(steps.data());
    }
};

// The pool keeps a head and a foot word with every block.
constexpr std::size_t kBlockOverhead = 2 * sizeof(std::size_t);

// The bytes of the pool blocks of every object and its components; `blockOf` gives the start of a
// component's block.
std::size_t blockBytes(const engine::hydra::World& world, const void* blockOf(const Component*)) {
    const engine::hydra::GameObjectManager* const manager = world.getGameObjectManager();
    std::size_t bytes = 0;
    for (std::int32_t slot = 0; slot <= manager->getHighestUsedSlot(); ++slot) {
        const engine::hydra::GameObject* const object = manager->atSlot(slot);
        if (object == nullptr) {
            continue;
        }
        bytes += mempool_usable_size(object) + kBlockOverhead;
        for (const Component* c = object->firstComponent(); c != nullptr; c = object->nextComponent(c)) {
            bytes += mempool_usable_size(blockOf(c)) + kBlockOverhead;
        }
    }
    return bytes;
}

template <class Populate>
void runWorld(benchmark::State& state, std::size_t arrayBytes(const engine::hydra::World&),
              const void* blockOf(const Component*), const Populate& populate) {
    const auto count = static_cast<std::size_t>(state.range(0));
    engine::hydra::World world;
    world.initialize();
    world.created();
    const std::size_t poolBefore = mempool_footprint(world.getPool());
    populate(world, count);
    const double poolBytes =
        static_cast<double>(mempool_footprint(world.getPool())) - static_cast<double>(poolBefore);
    Plain plain(count);
    const float dt = world.getDt();
    // Warm up: the first step is taken whatever the frame time, and both sides page their memory in.
    for (int i = 0; i < 3; ++i) {
        world.tick(dt);
        plain.step(dt);
    }
    const std::uint32_t stepsBefore = world.getGameFrame();
    const kr::bench::AlternatingTimes times = kr::bench::alternate(
        state, [&world, dt] { world.tick(dt); }, [&plain, dt] { plain.step(dt); });
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["step_ms"] = times.first * 1e3 / iterations;
    state.counters["plain_ms"] = times.second * 1e3 / iterations;
    state.counters["vs_plain"] = times.first / times.second;
    state.counters["steps/frame"] = static_cast<double>(world.getGameFrame() - stepsBefore) / iterations;
    state.counters["pool_bytes/entity"] = poolBytes / static_cast<double>(count);
    state.counters["block_bytes/entity"] =
        static_cast<double>(blockBytes(world, blockOf)) / static_cast<double>(count);
    state.counters["array_bytes/entity"] =
        static_cast<double>(arrayBytes(world)) / static_cast<double>(count);
}

template <class S>
std::size_t arrayBytesOf(const engine::hydra::World& world) {
    const S* const system = world.getComponentSystem<S>();
    return system == nullptr ? 0 : system->data.capacityBytes();
}

void BM_WorldStep_ThreeSystems_InArrays(benchmark::State& state) {
    const auto arrays = [](const engine::hydra::World& world) {
        return arrayBytesOf<MoverSystem>(world) + arrayBytesOf<SpinnerSystem>(world) +
               arrayBytesOf<AgerSystem>(world);
    };
    const auto blockOf = [](const Component* c) -> const void* { return c; };
    runWorld(state, +arrays, +blockOf, [](engine::hydra::World& world, std::size_t count) {
        auto* const movers =
            static_cast<MoverSystem*>(world.addComponentSystem(std::make_unique<MoverSystem>()));
        auto* const spinners =
            static_cast<SpinnerSystem*>(world.addComponentSystem(std::make_unique<SpinnerSystem>()));
        world.addComponentSystem(std::make_unique<AgerSystem>());
        for (std::size_t i = 0; i < count; ++i) {
            engine::hydra::GameObject* const object = world.createGameObject().get();
            movers->data[object->addComponent<Mover>()->element] = motionOf(i);
            spinners->data[object->addComponent<Spinner>()->element] = spinOf(i);
            object->addComponent<Ager>();
        }
    });
}

void BM_WorldStep_ThreeSystems_InComponents(benchmark::State& state) {
    const auto noArrays = [](const engine::hydra::World& /*world*/) { return std::size_t{0}; };
    const auto blockOf = [](const Component* c) -> const void* {
        return reinterpret_cast<const unsigned char*>(c) - sizeof(MotionSystem::Node);
    };
    runWorld(state, +noArrays, +blockOf, [](engine::hydra::World& world, std::size_t count) {
        world.addComponentSystem(std::make_unique<MotionSystem>());
        world.addComponentSystem(std::make_unique<SpinSystem>());
        world.addComponentSystem(std::make_unique<AgeSystem>());
        for (std::size_t i = 0; i < count; ++i) {
            engine::hydra::GameObject* const object = world.createGameObject().get();
            object->addComponent<MotionComponent>()->data = motionOf(i);
            object->addComponent<SpinComponent>()->data = spinOf(i);
            object->addComponent<AgeComponent>();
        }
    });
}

}  // namespace

BENCHMARK(BM_WorldStep_ThreeSystems_InArrays)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldStep_ThreeSystems_InComponents)->Arg(1000000)->Unit(benchmark::kMillisecond);
