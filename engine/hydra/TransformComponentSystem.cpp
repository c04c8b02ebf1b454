#include "engine/hydra/TransformComponentSystem.h"

#include <new>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObject_onWillChangeHierarchy.h"
#include "engine/hydra/PrefetchBytes.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/memory/Mempool.h"

KR_CLASS_IMPL(engine::hydra::TransformComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::TransformComponentSystem")
KR_CLASS_METADATA(engine::hydra::TransformComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::TransformComponentSystem>())

namespace engine::hydra {

namespace {
constexpr std::size_t kScratchCapacity = 16;
constexpr std::size_t kBlockAlignment = 16;
static_assert(sizeof(TransformComponentSystem::Prefix) % kBlockAlignment == 0,
              "the component behind the record must stay 16-byte aligned");
}  // namespace

TransformComponentSystem::TransformComponentSystem() {
    m_scratch.reserve(kScratchCapacity);
    m_chain.reserve(kScratchCapacity);
}

TransformComponentSystem::~TransformComponentSystem() = default;

TransformComponentSystem::Prefix* TransformComponentSystem::prefixOf(const TransformComponent* component) {
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<TransformComponent*>(component));
    return reinterpret_cast<Prefix*>(bytes - sizeof(Prefix));
}

TransformComponent* TransformComponentSystem::componentOf(const Prefix* prefix) {
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<Prefix*>(prefix));
    return reinterpret_cast<TransformComponent*>(bytes + sizeof(Prefix));
}

TransformComponent* TransformComponentSystem::standIn() {
    static TransformComponent s_stand_in;
    return &s_stand_in;
}

void TransformComponentSystem::getUpdatePhases(std::vector<UpdatePhase>& out) {
    out.push_back({kFrameStampPhase, kPriority});
    out.push_back({kCacheOnPhase, kPriority});
    out.push_back({kCacheOffPhase, kPriority});
}

void TransformComponentSystem::getComponentTypes(std::vector<const casting::class_info*>& out) {
    out.push_back(&TransformComponent::staticClassInfo());
}

void TransformComponentSystem::attach(const MempoolPtr* pool) {
    m_pool = pool;
}

void TransformComponentSystem::advanceCounter() {
    const std::uint32_t counter = ((m_stamp & kCounterMask) + 1U) & kCounterMask;
    m_stamp = (m_stamp & kModeMask) | kStampedBit | counter;
}

void TransformComponentSystem::update(std::uint32_t phase, float /*dt*/) {
    if (phase == kFrameStampPhase) {
        advanceCounter();
        m_order.compactIfSparse();
    }
}

void TransformComponentSystem::variableUpdate(std::uint32_t phase, float /*dt*/, float /*alpha*/) {
    if (phase == kCacheOnPhase) {
        // Whatever was written since the last window (a frame without a fixed step moves no
        // counter otherwise) must not be served from the old caches.
        if (m_written) {
            advanceCounter();
        }
        m_written = false;
        m_stamp = (m_stamp & ~kModeMask) | kCachingMode;
    } else if (phase == kCacheOffPhase) {
        m_stamp &= ~kModeMask;
    }
}

Component* TransformComponentSystem::createComponent(const casting::class_info& cls) {
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    if (!cls.isA(TransformComponent::staticClassInfo()) || metadata == nullptr ||
        metadata->constructInPlace == nullptr) {
        dbg::print("TransformComponentSystem::createComponent - WARNING - %s is no transform component class",
                   cls.m_name);
        return nullptr;
    }
    if (m_pool == nullptr || !*m_pool) {
        dbg::print("TransformComponentSystem::createComponent - WARNING - the world has no memory pool");
        return nullptr;
    }
    void* const block = mempool_memalign(m_pool->get(), kBlockAlignment, sizeof(Prefix) + cls.m_size);
    if (block == nullptr) {
        dbg::print("TransformComponentSystem::createComponent - WARNING - the world's pool is out of memory");
        return nullptr;
    }
    auto* const prefix = new (block) Prefix();
    m_order.add(prefix);
    auto* const component = static_cast<Component*>(
        metadata->constructInPlace(static_cast<unsigned char*>(block) + sizeof(Prefix)));
    ++m_count;
    return component;
}

void TransformComponentSystem::destroyComponent(Component* component) {
    if (component == nullptr) {
        return;
    }
    Prefix* const prefix = prefixOf(static_cast<TransformComponent*>(component));
    // Bounded also while no fixed step runs.
    if (m_order.remove(prefix)) {
        m_order.compactIfMostlyGaps();
    }
    ClassMetadata::of(Component::staticClassInfo())->destroyInPlace(component);
    prefix->~Prefix();
    mempool_free(m_pool->get(), prefix);
    --m_count;
}

const Transform& TransformComponentSystem::getWorldTransform(const TransformComponent& component) {
    Prefix* const prefix = prefixOf(&component);
    if (prefix->stamp == m_stamp) {
        return prefix->world;
    }
    const bool caching = (m_stamp & kModeMask) == kCachingMode;
    if (caching) {
        // Whole passes over the components (the renderers') mostly go in creation order, and the
        // records lie scattered among the objects' other blocks: the one a few places on is asked
        // for now, so that its block is in by the time it is read.
        constexpr std::size_t kAhead = 10;
        const std::size_t ahead = prefix->order + kAhead;
        if (const Prefix* const next = m_order.at(ahead)) {
            prefetchBytes(next, sizeof(Prefix) + sizeof(TransformComponent));
        }
    }
    const auto refresh = [this, caching](Prefix* p) {
        const Transform& local = componentOf(p)->getLocalTransform();
        if (p->parent != nullptr) {
            p->world = p->parent->world;
            p->world.compose(local);
        } else {
            p->world = local;
        }
        if (caching) {
            p->stamp = (m_stamp & kCounterMask) | (p->stamp & kModeMask) | kStampedBit;
        }
    };
    // A pass that goes parents first finds the parent done: no chain to walk.
    if (prefix->parent == nullptr || prefix->parent->stamp == m_stamp) {
        refresh(prefix);
        return prefix->world;
    }
    // Up the links to the nearest one whose world transform the window holds (or past the top), then
    // down again composing: links may run far deeper than the native stack would let a recursion go.
    m_chain.clear();
    for (Prefix* p = prefix; p != nullptr && p->stamp != m_stamp; p = p->parent) {
        m_chain.push_back(p);
    }
    for (auto it = m_chain.rbegin(); it != m_chain.rend(); ++it) {
        refresh(*it);
    }
    m_chain.clear();
    return prefix->world;
}

// ---------------------------------------------------------------------------------------------
// Links

bool TransformComponentSystem::isOurs(const TransformComponent* component) const {
    return component != nullptr && component->getSystem() == this;
}

TransformComponentSystem::Prefix* TransformComponentSystem::nearestLink(const GameObject* object) const {
    // An object's cache holds a live transform while the object lives. Once the object is destroyed
    // its transform is still there until the flush, and links may still lead to it: a move that the
    // hierarchy handlers called off is undone through it.
    for (const GameObject* o = object; o != nullptr; o = o->getOwnerPointer()) {
        if (const TransformComponent* const transform = o->getTransformComponent(); isOurs(transform)) {
            return prefixOf(transform);
        }
    }
    return nullptr;
}

void TransformComponentSystem::relinkDescendants(const GameObject& object, const Prefix* from, Prefix* to) {
    m_scratch.clear();
    object.getDescendants(m_scratch);
    for (const GameObject* const descendant : m_scratch) {
        const TransformComponent* const transform = descendant->getTransformComponent();
        if (isOurs(transform) && prefixOf(transform)->parent == from) {
            prefixOf(transform)->parent = to;
        }
    }
    m_scratch.clear();
}

void TransformComponentSystem::onComponentAttached(TransformComponent& component) {
    const GameObject* const object = component.getGameObjectPointer();
    if (object == nullptr) {
        return;
    }
    Prefix* const prefix = prefixOf(&component);
    prefix->parent = nearestLink(object->getOwnerPointer());
    relinkDescendants(*object, prefix->parent, prefix);
    m_written = true;
}

void TransformComponentSystem::onComponentDetached(TransformComponent& component) {
    const GameObject* const object = component.getGameObjectPointer();
    if (object == nullptr || object->isDestroyed()) {
        return;
    }
    Prefix* const prefix = prefixOf(&component);
    relinkDescendants(*object, prefix, prefix->parent);
    m_written = true;
}

void TransformComponentSystem::onWillChangeHierarchy(TransformComponent& component,
                                                     const GameObject_onWillChangeHierarchy& message) {
    const GameObject* const moved = message.getObject();
    // Below a transformed object that moves, every link stays: they all lead to it.
    if (moved != component.getGameObjectPointer() && moved != nullptr &&
        isOurs(moved->getTransformComponent())) {
        return;
    }
    Prefix* const prefix = prefixOf(&component);
    if (prefix->parent != nearestLink(message.getOldOwner())) {
        return;
    }
    prefix->parent = nearestLink(message.getNewOwner());
    m_written = true;
}

}  // namespace engine::hydra
