#pragma once
// The simplest kind of component system: it makes the components of its classes in the world's pool,
// keeps them in one collection in creation order, and at one phase calls one member function of each
// with (dt, alpha). At fixed phase 150 it drops the components that were removed since.
//
// A removed component stays in the collection, marked destroyed, until its memory goes back to the
// pool at the world's flush, which may come before the next phase 150 (a component removed after
// phase 150 of a step is freed at the end of that step). destroyComponent therefore empties the
// component's place in the collection at once, and neither the calls nor the purge ever read a
// place that is empty: no pass touches memory that went back to the pool.
//
//   class Ticker : public IterativeCollectionComponentSystem<
//                      Ticker, Tick, ComponentClasses<Tick>, UpdatePairing<Tick, &Tick::tick, 208>> {
//       KR_CLASS(Ticker, ComponentSystem)
//   };

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/memory/Mempool.h"
#include "engine/memory/MempoolPtr.h"

namespace engine::hydra {

// The member function a system calls on each of its components, and the phase it calls it in.
template <class C, void (C::*Member)(float, float), std::uint8_t Phase>
struct UpdatePairing {
    using ComponentType = C;
    static constexpr void (C::*member)(float, float) = Member;
    static constexpr std::uint8_t phase = Phase;
};

// The component classes a system makes.
template <class... Classes>
struct ComponentClasses {
    static void append(std::vector<const casting::class_info*>& out) {
        (out.push_back(&Classes::staticClassInfo()), ...);
    }
};

template <class Derived, class ComponentType, class Classes, class Pairing>
class IterativeCollectionComponentSystem : public ComponentSystem {
public:
    static constexpr std::uint8_t kPurgePhase = 150;
    static constexpr std::uint8_t kPriority = 100;
    static constexpr std::uint8_t kPairingPhase = Pairing::phase;

    // {150, pairing phase} in ascending order, priority 100; one entry when they are the same.
    void getUpdatePhases(std::vector<UpdatePhase>& out) override {
        const std::uint8_t first = std::min(kPurgePhase, kPairingPhase);
        const std::uint8_t second = std::max(kPurgePhase, kPairingPhase);
        out.push_back({first, kPriority});
        if (second != first) {
            out.push_back({second, kPriority});
        }
    }

    void getComponentTypes(std::vector<const casting::class_info*>& out) override { Classes::append(out); }

    void attach(const MempoolPtr* pool) override { m_pool = pool; }

    void update(std::uint32_t phase, float dt) override {
        if (phase == kPurgePhase) {
            purge();
        }
        if (phase == kPairingPhase) {
            callEach(dt, 0.0F);
        }
    }

    void variableUpdate(std::uint32_t phase, float dt, float alpha) override {
        if (phase == kPairingPhase) {
            callEach(dt, alpha);
        }
    }

    Component* createComponent(const casting::class_info& cls) override {
        const ClassMetadata* const metadata = ClassMetadata::of(cls);
        if (!cls.isA(ComponentType::staticClassInfo()) || metadata == nullptr ||
            metadata->constructInPlace == nullptr) {
            dbg::print("%s::createComponent - WARNING - %s is not a class it makes",
                       Derived::staticClassInfo().m_name, cls.m_name);
            return nullptr;
        }
        if (m_pool == nullptr || !*m_pool) {
            dbg::print("%s::createComponent - WARNING - the world has no memory pool",
                       Derived::staticClassInfo().m_name);
            return nullptr;
        }
        void* const memory = mempool_malloc(m_pool->get(), cls.m_size);
        if (memory == nullptr) {
            dbg::print("%s::createComponent - WARNING - the world's pool is out of memory",
                       Derived::staticClassInfo().m_name);
            return nullptr;
        }
        auto* const component = static_cast<ComponentType*>(metadata->constructInPlace(memory));
        m_collection.push_back(component);
        ++m_count;
        return component;
    }

    void destroyComponent(Component* component) override {
        if (component == nullptr) {
            return;
        }
        // Searched from the back: what is made last tends to go first.
        const auto place = std::find(m_collection.rbegin(), m_collection.rend(), component);
        if (place != m_collection.rend()) {
            *place = nullptr;
            m_holes = true;
        }
        ClassMetadata::of(component->classInfo())->destroyInPlace(component);
        mempool_free(m_pool->get(), component);
        --m_count;
    }

    // Live components, destroyed ones included until the world frees them.
    [[nodiscard]] std::int32_t getComponentCount() const { return m_count; }
    // In creation order; an empty place is a component freed since the last purge.
    [[nodiscard]] const std::vector<ComponentType*>& getCollection() const { return m_collection; }

private:
    void purge() {
        if (!m_holes && std::none_of(m_collection.begin(), m_collection.end(),
                                     [](const ComponentType* c) { return c->isDestroyed(); })) {
            return;
        }
        std::erase_if(m_collection, [](const ComponentType* c) { return c == nullptr || c->isDestroyed(); });
        m_holes = false;
    }

    // By index and up to the size it had at the start: a call may make components (they wait for the
    // next pass) or grow the collection's storage.
    void callEach(float dt, float alpha) {
        const std::size_t count = m_collection.size();
        for (std::size_t i = 0; i < count && i < m_collection.size(); ++i) {
            ComponentType* const component = m_collection[i];
            if (component != nullptr && !component->isDestroyed()) {
                (component->*Pairing::member)(dt, alpha);
            }
        }
    }

    const MempoolPtr* m_pool = nullptr;
    std::vector<ComponentType*> m_collection;
    std::int32_t m_count = 0;
    bool m_holes = false;
};

}  // namespace engine::hydra
